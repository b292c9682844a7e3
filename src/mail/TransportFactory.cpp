#include "mail/TransportFactory.h"

#include "mail/PickupTransport.h"
#include "mail/SmtpTransport.h"

std::unique_ptr<MailTransport> makeTransport(const MailConfig& cfg) {
    if (cfg.transport == QLatin1String("pickup"))
        return std::make_unique<PickupTransport>(cfg.pickupDir);
    return std::make_unique<SmtpTransport>(cfg);
}
