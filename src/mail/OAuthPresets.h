#pragma once

#include <QString>

#include "data/OAuthSettings.h"

// The providers whose endpoints and scopes the settings tab fills in; any other provider is
// given by its own addresses.
namespace OAuthPresets {

enum class Provider { Microsoft365, Google, Other };

// The settings with the provider's token, device and authorization addresses and the scope of
// the grant filled in. Microsoft 365 needs the tenant (its id or its domain); Other changes
// nothing.
OAuthSettings apply(OAuthSettings o, Provider provider, const QString& tenant);

// Which preset the settings' token address belongs to, and the tenant it names.
Provider detect(const QString& tokenUrl, QString* tenant = nullptr);

}  // namespace OAuthPresets
