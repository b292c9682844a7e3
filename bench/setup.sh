#!/bin/bash
# What the benchmarks need beyond the test suite: Postfix for its smtp-sink and smtp-source
# tools. Installed without questions; no Postfix daemon is left running (the benchmarks start
# their own smtp-sink on a free loopback port).
set -euo pipefail
if ! command -v smtp-sink >/dev/null && [ ! -x /usr/sbin/smtp-sink ]; then
    sudo_=""
    [ "$(id -u)" -eq 0 ] || sudo_="sudo"
    # Keep the package's scripts from starting the mail server.
    $sudo_ sh -c 'printf "#!/bin/sh\nexit 101\n" > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d'
    trap '$sudo_ rm -f /usr/sbin/policy-rc.d' EXIT
    echo "postfix postfix/main_mailer_type select No configuration" | $sudo_ debconf-set-selections
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -q postfix
    $sudo_ postfix stop 2>/dev/null || true
fi
