// Giriş: the login form. After a good login the browser goes back to the page that sent it
// here (only a path of this site), else to Durum.
"use strict";

document.addEventListener("DOMContentLoaded", function () {
    const form = ZR.byId("login-form");
    const button = ZR.byId("login");
    let waitTimer = null;

    function target() {
        const next = new URLSearchParams(location.search).get("sonra") || "/";
        // Only a path on this site: never "//host", "/\host" or a path with a control character or a
        // backslash, which a browser may turn into one.
        return /^\/(?![\/\\])[^\x00-\x1f\\]*$/.test(next) && next.indexOf("/giris") !== 0 ? next : "/";
    }

    // A throttled client waits: the button counts the seconds down.
    function wait(seconds, text) {
        clearInterval(waitTimer);
        let left = Math.max(1, Math.ceil(seconds));
        button.disabled = true;
        const show = function () {
            ZR.showMessage("error", text + " (" + left + " sn)", "login");
        };
        show();
        waitTimer = setInterval(function () {
            left -= 1;
            if (left <= 0) {
                clearInterval(waitTimer);
                button.disabled = false;
                ZR.clearMessage("login");
                return;
            }
            show();
        }, 1000);
    }

    form.addEventListener("submit", async function (event) {
        event.preventDefault();
        const user = ZR.byId("user").value.trim();
        const password = ZR.byId("password").value;
        if (!user || !password) {
            ZR.showMessage("error", "Kullanıcı adını ve şifreyi yazın.", "login");
            return;
        }
        try {
            await ZR.busy(button, ZR.post("/api/giris", { user: user, password: password }, { stayOn401: true }));
        } catch (e) {
            ZR.byId("password").value = "";
            if (e.status === 429) {
                const seconds = e.data && e.data.retry_after_seconds;
                wait(seconds || 30, e.message);
            } else {
                ZR.showMessage("error", e.status === 401 && !(e.data && e.data.error) ? "Kullanıcı adı ya da şifre yanlış." : e.message, "login");
            }
            ZR.byId("password").focus();
            return;
        }
        location.assign(target());
    });

    if (new URLSearchParams(location.search).get("sonra")) {
        ZR.showMessage("warn", "Bu sayfayı görmek için giriş yapın.", "login");
    }

    // Someone already logged in has nothing to do here.
    ZR.get("/api/oturum", { stayOn401: true }).then(
        function () {
            location.replace(target());
        },
        function () {
            ZR.byId("user").focus();
        },
    );
});
