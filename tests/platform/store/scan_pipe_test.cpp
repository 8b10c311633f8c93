// The bulk scan's two threads: every record the reader puts is visited once, in order; a
// reader that fails part way fails the scan after the records it gave; a visitor that throws
// stops the reader, whose put() then says so, and the visitor's own error comes out.
#include "platform/store/scan_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace catalogo {
namespace {

// `batches` batches of `size` records numbered from 1 on, put in turn while put() takes them.
std::function<void(ScanSink&)> numbered(int batches, int size, std::atomic<int>* put_count = nullptr) {
  return [=](ScanSink& sink) {
    std::int64_t recno = 0;
    for (int b = 0; b < batches; ++b) {
      std::vector<StoredRecord> batch(static_cast<std::size_t>(size));
      for (auto& record : batch) record.recno = ++recno;
      if (!sink.put(std::move(batch))) return;
      if (put_count != nullptr) ++*put_count;
    }
  };
}

TEST(PipelinedScan, VisitsEveryRecordPutOnceInOrder) {
  struct Case {
    int batches;
    int size;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{1, 1}, Case{3, 5}, Case{50, 100}}) {
    SCOPED_TRACE(::testing::Message() << c.batches << " batches of " << c.size);
    std::vector<std::int64_t> seen;
    pipelined_scan(numbered(c.batches, c.size), [&](const StoredRecord& record) { seen.push_back(record.recno); });
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.batches * c.size));
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<std::int64_t>(i) + 1);
  }
}

TEST(PipelinedScan, AReaderThatFailsPartWayFailsTheScanAfterTheRecordsItGave) {
  std::int64_t visited = 0;
  try {
    pipelined_scan(
        [](ScanSink& sink) {
          numbered(3, 10)(sink);
          throw std::runtime_error("the disk went away");
        },
        [&](const StoredRecord& record) { EXPECT_EQ(record.recno, ++visited); });
    ADD_FAILURE() << "a scan that failed ended as a short one";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the disk went away");
  }
  EXPECT_EQ(visited, 30);
}

TEST(PipelinedScan, AVisitorThatThrowsStopsTheReaderAndItsErrorComesOut) {
  std::atomic<int> put_count = 0;
  std::int64_t visited = 0;
  try {
    pipelined_scan(numbered(1000, 10, &put_count), [&](const StoredRecord& record) {
      if (record.recno == 15) throw std::logic_error("the file cannot be written");
      ++visited;
    });
    ADD_FAILURE() << "the visitor's error was lost";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "the file cannot be written");
  }
  EXPECT_EQ(visited, 14);
  // The reader ran ahead by the batches that may wait, no further.
  EXPECT_LE(put_count.load(), 2 + 2);
}

}  // namespace
}  // namespace catalogo
