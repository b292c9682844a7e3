/*
 * Maps each failure kind to its exit code and its console lead-in through a single switch in
 * kindRow. Both exitCode and consoleLine read from that switch, so the two can never disagree
 * about a kind. The of method turns a foreign exception into an AppError, and whatToCheck gives
 * the Turkish hint for the operator.
 */
#include "helpers/AppError.h"

#include "helpers/ErrorText.h"

namespace {
struct KindRow {
    ExitCode code;
    const char* leadIn;  // after "HATA: ", before the text
};

// The switch names every kind and has no default, so the compiler can warn when a kind is added.
// Kinds that break out get WorkFailed and no lead-in. For example, SettingsRow gives exit code 4
// with "Ayarlar yüklenemedi: ", while MailLogin gives 1 with no lead-in.
KindRow kindRow(AppError::Kind kind) {
    using T = AppError::Kind;
    switch (kind) {
        case T::Settings:
            return {ExitCode::BadSettings, ""};
        case T::DatabaseUnreachable:
            return {ExitCode::DatabaseUnreachable, ""};
        case T::SettingsRow:
            return {ExitCode::SettingsRowUnreadable, "Ayarlar yüklenemedi: "};
        case T::Database:
        case T::MailConnection:
        case T::MailLogin:
        case T::RecipientRefused:
        case T::MessageRefused:
        case T::File:
        case T::Password:
        case T::NotFound:
            break;
    }
    // This line is also reached for a value outside the enum.
    return {ExitCode::WorkFailed, ""};
}
}  // namespace

ExitCode AppError::exitCode(Kind kind) {
    return kindRow(kind).code;
}

QString AppError::consoleLine(Kind kind, const QString& text) {
    // For example, kind SettingsRow with text "x" gives "HATA: Ayarlar yüklenemedi: x".
    return errorLine(QString::fromUtf8(kindRow(kind).leadIn) + text);
}

AppError AppError::of(const std::exception& e, Kind foreign) {
    // The error is copied as an AppError, which keeps its kind, temporary flag and server but
    // drops the extra parts of any derived type.
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return *app;
    // A foreign exception becomes permanent, with no server.
    return AppError(foreign, errorText(e));
}

QString AppError::whatToCheck(Kind kind) {
    using T = AppError::Kind;
    switch (kind) {
        case T::Database:
            return QStringLiteral(
                "Veritabanı sunucusunun çalışıp çalışmadığını, ayar dosyasının [database] "
                "bölümündeki bağlantı ayarlarını ve bu kullanıcının yetkilerini denetleyiniz.");
        case T::DatabaseUnreachable:
            return QStringLiteral(
                "Ayar dosyasının [database] bölümündeki bağlantı ayarlarını ve veritabanı "
                "sunucusunun çalışıp çalışmadığını denetleyiniz.");
        case T::MailConnection:
            return QStringLiteral(
                "Ayarlar sekmesindeki ePosta sunucu adını ve portunu, sunucunun çalışıp "
                "çalışmadığını ve bu bilgisayardan ulaşılabildiğini denetleyiniz.");
        case T::MailLogin:
            return QStringLiteral(
                "Ayarlar sekmesindeki ePosta hesap adını ve şifresini denetleyiniz.");
        case T::RecipientRefused:
            return QStringLiteral("Alıcı adresini denetleyiniz.");
        case T::MessageRefused:
            return QStringLiteral(
                "Gönderen adresini (ePosta hesap adı) ve sunucunun ileti sınırlarını "
                "denetleyiniz.");
        case T::File:
            return QStringLiteral(
                "Ayar dosyasının [paths] bölümündeki work_dir klasörünün var olduğunu ve "
                "yazılabildiğini denetleyiniz.");
        // SettingsRow and Password both point to the key file, which must match the one on the
        // machine that saved the settings.
        case T::SettingsRow:
        case T::Password:
            return QStringLiteral(
                "Ayar dosyasının yanındaki zorirederer.key dosyasının, ayarları kaydeden "
                "bilgisayardakiyle aynı olduğunu denetleyiniz.");
        case T::Settings:
        case T::NotFound:
            // Settings and NotFound get the empty text, since their own text already says what to
            // look at.
            break;
    }
    return QString();
}
