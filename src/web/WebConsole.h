#pragma once

#include <QHostAddress>
#include <QString>
#include <QThread>
#include <memory>

#include "data/AppConfig.h"

class Clock;
class Console;
class ProgramControl;
class ProgramState;
class QObject;

// The web console of one program: the HTTP(S) server on a thread of its own, with its own
// database connection and settings store, answering from the program's state and carrying the
// browsers' changes to it. Built by the service and the window when [web] listen is set.
class WebConsole {
public:
    WebConsole(const AppConfig& config, ProgramState& state, ProgramControl& control,
               Console& console, const Clock& clock);
    ~WebConsole();
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    // Starts listening as [web] says; returns when it listens. Throws AppError (kind Settings)
    // with the Turkish reason when it cannot: a listen value that is no ADDRESS:PORT, an address
    // other than loopback without tls_cert and tls_key, a certificate or key that cannot be
    // read, a port that cannot be taken.
    void start();
    // Stops answering and closes the thread's connection; nothing when it is not running.
    void stop();

    // The port it listens on (the one chosen by the system when listen gave port 0).
    quint16 port() const { return port_; }
    bool https() const { return https_; }
    // The address and port of listen, or the Turkish reason why it is none.
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
        QString error;
    };
    static Endpoint parseListen(const QString& listen);

private:
    struct Parts;

    const AppConfig& config_;
    ProgramState& state_;
    ProgramControl& control_;
    Console& console_;
    const Clock& clock_;
    QThread thread_;
    QObject* threadContext_ = nullptr;
    std::unique_ptr<Parts> parts_;  // made, used and destroyed on thread_
    quint16 port_ = 0;
    bool https_ = false;
};
