#pragma once

#include <memory>

#include "data/AppConfig.h"
#include "mail/MailTransport.h"

// The transport the settings file names: SMTP, or the pickup folder.
std::unique_ptr<MailTransport> makeTransport(const MailConfig& cfg);
