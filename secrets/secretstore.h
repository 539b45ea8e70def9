#pragma once

#include <QString>
#include <optional>

// The secret key in the user's credential store (Secret Service, Keychain, Credential Manager),
// under one entry for the program. There is no plaintext fallback: without a store nothing is kept.
namespace secrets {

struct StoreResult
{
    bool ok = false;
    QString error; // the store's own message when !ok; never contains the secret
};

// The entry's secret; nothing when the store holds no entry or cannot be reached.
std::optional<QString> readSecret();

// Replaces the entry's secret.
StoreResult writeSecret(const QString &secret);

} // namespace secrets
