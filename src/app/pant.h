// The main screen frame (PANT): the header band with the system's title, the company name,
// the clock box with the time, the Spanish day name and the date, and the legend line; and
// NOMDIA, the Spanish name of a date's day of the week.
#pragma once

#include <source_location>
#include <string>

#include "platform/common/date.h"
#include "platform/runtime.h"

namespace catalogo {

// Paints the frame over the whole screen from NOMEMP and FWORK; leaves COLOR1 as the
// standard colour and COLOR2 as the enhanced and unselected ones.
void PANT(Runtime& rt, std::source_location from = std::source_location::current());

// "Domingo" … "Sábado" (code page 437) for the date's day of the week.
std::string NOMDIA(const Date& date);
// The same for today.
std::string NOMDIA(Runtime& rt);

}  // namespace catalogo
