#pragma once

#include <QString>
#include <QStringList>

// Takes secrets out of a text before it leaves the program: console lines (window, standard
// output, the journal), standard error, message boxes, the error texts stored in the database and
// the status output all pass through scrub().
//
// What is hidden, each replaced by mask():
//  - the value of a password key in connection details: "password=", "pwd=", "passwd=" (any
//    letter case, bare, in double or single quotes, or in ODBC's braces), the key kept;
//  - the value of an OAuth2 secret: "client_secret=", "access_token=", "refresh_token=",
//    "id_token=", "device_code=", "code_verifier=" in a form or text, the same names as members
//    of a JSON object, and a bearer token after "Bearer ";
//  - the password part of a URL with credentials ("smtp://user:secret@host");
//  - a base64 word that carries a login: the AUTH PLAIN form ("[authzid]\0user\0password"), a
//    bearer token form ("...\x01auth=..."), or one that decodes to a known secret (AUTH LOGIN
//    sends the password alone in base64);
//  - a known secret written out, where the occurrence cannot be part of ordinary text: a secret
//    of at least kLongSecret characters wherever it stands; a shorter one of at least
//    kShortestSecret characters that mixes letters, digits or other signs only where it stands
//    on its own (not inside a word); any other only through the rules above. A short password
//    ("on", "server", "5432") would otherwise be cut out of the words and numbers that hold it,
//    garbling the message and giving itself away by what is missing.
//
// The known secrets are those passed to scrub() and those remembered by the process (the
// database password of the settings file, the mail account's password once it is used).
class SecretScrubber {
public:
    static constexpr int kLongSecret = 8;
    static constexpr int kShortestSecret = 4;

    static QString mask() { return QStringLiteral("********"); }

    // Remembered for the rest of the process: every later scrub() hides it too. Empty texts are
    // ignored. Thread-safe.
    static void remember(const QString& secret);
    // Forgets every remembered secret (for tests).
    static void forgetAll();

    // The text with every secret it can recognise hidden; `secrets` are known besides the
    // remembered ones. Thread-safe.
    static QString scrub(const QString& text, const QStringList& secrets = {});
};
