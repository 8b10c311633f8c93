/*
 * Checks one login in a single PAM transaction: check opens it, and PAM calls converse back for
 * the password while authenticating.
 */
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

#include "web/authenticator.h"

namespace catalogo::web {
namespace {

// Answers PAM's prompts: the password to the hidden one, nothing to the others (a login
// here has no second factor to ask for). PAM frees what is handed back.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  // Zeroed, so informational messages keep a null answer and the clean-up loops may free every
  // entry before the failing one.
  auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) return PAM_BUF_ERR;
  const auto* password = static_cast<const std::string*>(data);
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
      // PAM releases each answer with free, so it needs a malloc'd copy.
      answers[i].resp = ::strdup(password->c_str());
      if (answers[i].resp == nullptr) {
        for (int j = 0; j < i; ++j) std::free(answers[j].resp);
        std::free(answers);
        return PAM_BUF_ERR;
      }
    } else if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) {
      // PAM takes over the answers only on success; on failure they must be freed here.
      for (int j = 0; j < i; ++j) std::free(answers[j].resp);
      std::free(answers);
      return PAM_CONV_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

}  // namespace

bool PamAuthenticator::check(const std::string& user, const std::string& password, const std::string& remote) {
  // The cast only fits PAM's void pointer; converse reads the password and does not change it.
  const pam_conv conversation{converse, const_cast<std::string*>(&password)};
  pam_handle_t* handle = nullptr;
  if (::pam_start(service_.c_str(), user.c_str(), &conversation, &handle) != PAM_SUCCESS) return false;
  int result = ::pam_set_item(handle, PAM_RHOST, remote.c_str());
  // Each step runs only if the one before succeeded. The flag refuses accounts with an empty
  // password.
  if (result == PAM_SUCCESS) result = ::pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  if (result == PAM_SUCCESS) result = ::pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  ::pam_end(handle, result);
  return result == PAM_SUCCESS;
}

}  // namespace catalogo::web
