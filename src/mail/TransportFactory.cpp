/*
 * Only a transport value of exactly "pickup" gives the pickup folder. Any other value, an empty
 * one too, gives SMTP with the token store attached.
 */
#include "mail/TransportFactory.h"

#include "mail/PickupTransport.h"
#include "mail/SmtpTransport.h"

std::unique_ptr<MailTransport> makeTransport(const MailConfig& cfg,
                                                std::shared_ptr<RefreshTokenStore> tokens) {
    if (cfg.transport == QLatin1String("pickup"))
        return std::make_unique<PickupTransport>(cfg.pickupDir);
    auto smtp = std::make_unique<SmtpTransport>(cfg);
    smtp->setRefreshTokenStore(std::move(tokens));
    return smtp;
}
