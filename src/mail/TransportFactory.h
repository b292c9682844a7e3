#pragma once

#include <memory>

#include "data/AppConfig.h"
#include "mail/MailTransport.h"

class RefreshTokenStore;

// The transport the settings file names: SMTP, or the pickup folder. `tokens` is where the SMTP
// transport keeps the account's OAuth2 refresh token (none: in memory only).
std::unique_ptr<MailTransport> makeTransport(const MailConfig& cfg,
                                                std::shared_ptr<RefreshTokenStore> tokens = {});
