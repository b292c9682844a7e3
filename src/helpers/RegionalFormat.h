#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The workstation's regional formats: short date, long time, decimal separator.
// A machine without regional settings (the C/POSIX locale, common on servers) gets Turkish
// formats, since every text of the program is Turkish. The settings file may name another locale.
class RegionalFormat {
public:
    static RegionalFormat& instance();

    // Chooses the locale: the named one, else the system's, else Turkish for C/POSIX.
    void configure(const QString& localeName = QString());

    const QLocale& locale() const { return locale_; }
    QString shortDateFormat() const { return shortDateFormat_; }
    QString longTimeFormat() const { return longTimeFormat_; }
    QString decimalSeparator() const { return decimal_; }

    // Short date, no time of day.
    QString shortDate(const QDate& d) const;
    // Long time format of the region (without a time-zone name).
    QString longTime(const QTime& t) const;
    // Short date, a blank and the long time: the console's time stamp.
    QString dateAndTime(const QDateTime& dt) const;
    // A date-time value as field text: short date, and the long time unless it is midnight.
    // An invalid (null) value gives the empty text.
    QString dateFieldText(const QDateTime& dt) const;

    // General number form: shortest text with at most 15 significant digits, the regional decimal
    // separator, no thousands separator, exponent form only at 1E15 and above or below 0.00001.
    QString generalNumber(double value) const;

private:
    RegionalFormat();
    QLocale locale_;
    QString shortDateFormat_;
    QString longTimeFormat_;
    QString decimal_;
};
