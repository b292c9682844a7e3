// Ayarlar: the settings tab's fields. The stored password and client secret never come to the
// browser: an empty field keeps them. The test mail goes with the saved settings on the
// program's own thread; this page asks for it and then polls for its result.
"use strict";

ZR.start(function () {
    const form = ZR.byId("settings-form");
    const texts = {
        server: "server",
        port: "port",
        account: "account",
        "test-address": "test_address",
        "hourly-cap": "hourly_cap",
        interval: "interval_minutes",
    };
    const oauthTexts = {
        "token-url": "token_url",
        "device-url": "device_url",
        "authorize-url": "authorize_url",
        "client-id": "client_id",
        scope: "scope",
    };
    const captions = {
        server: "ePosta Sunucu Adı",
        port: "ePosta Sunucu Port",
        account: "ePosta Hesap Adı",
        test_address: "Test ePostası Gönderim Adresi",
        hourly_cap: "Saatlik e-Posta sayısı",
        interval_minutes: "Program Kontrol Aralığı",
    };
    let refreshStored = false;

    function showMethod() {
        const oauth = ZR.byId("method").value === "oauth2";
        ZR.byId("oauth-fields").hidden = !oauth;
        // With OAuth2 the account logs in with a token; its password is not used.
        if (ZR.isManager()) ZR.byId("password").disabled = oauth;
        const refresh = ZR.byId("grant").value === "refresh_token";
        const state = ZR.byId("refresh-state");
        state.hidden = !refresh;
        state.textContent = refreshStored
            ? "Yenileme anahtarı kayıtlı."
            : 'Yenileme anahtarı yok: ayarları kaydettikten sonra hesabın sahibi bir kez "zorirederer --oauth-login" ile oturum açmalı.';
    }

    function show(s) {
        for (const id of Object.keys(texts)) {
            const v = s[texts[id]];
            ZR.byId(id).value = v === null || v === undefined ? "" : String(v);
        }
        ZR.byId("mail-enabled").checked = !!s.mail_enabled;
        const pw = ZR.byId("password");
        pw.value = "";
        const manager = ZR.isManager();
        pw.placeholder = !s.password_set ? "Kayıtlı şifre yok" : manager ? "Boş bırakın: kayıtlı şifre korunur" : "Kayıtlı (gösterilmez)";
        const o = s.oauth || {};
        ZR.byId("method").value = o.method === "oauth2" ? "oauth2" : "password";
        ZR.byId("grant").value = o.grant === "refresh_token" ? "refresh_token" : "client_credentials";
        for (const id of Object.keys(oauthTexts)) ZR.byId(id).value = o[oauthTexts[id]] || "";
        const secret = ZR.byId("client-secret");
        secret.value = "";
        secret.placeholder = !o.client_secret_set ? "Kayıtlı sır yok" : manager ? "Boş bırakın: kayıtlı sır korunur" : "Kayıtlı (gösterilmez)";
        refreshStored = !!o.refresh_token_set;
        showMethod();
    }

    // A number field goes as a number when it reads as one, else as typed: the program then
    // puts the setting's default in its place and says so, as the window does.
    function numberOrText(text) {
        const t = text.trim();
        return /^-?\d+$/.test(t) ? Number(t) : t;
    }

    function collect() {
        const body = {
            server: ZR.byId("server").value.trim(),
            port: numberOrText(ZR.byId("port").value),
            account: ZR.byId("account").value.trim(),
            password: ZR.byId("password").value,
            test_address: ZR.byId("test-address").value.trim(),
            mail_enabled: ZR.byId("mail-enabled").checked,
            hourly_cap: numberOrText(ZR.byId("hourly-cap").value),
            interval_minutes: numberOrText(ZR.byId("interval").value),
            oauth: {
                method: ZR.byId("method").value,
                grant: ZR.byId("grant").value,
                client_secret: ZR.byId("client-secret").value,
            },
        };
        for (const id of Object.keys(oauthTexts)) body.oauth[oauthTexts[id]] = ZR.byId(id).value.trim();
        return body;
    }

    async function load() {
        show(await ZR.get("/api/ayarlar"));
    }

    ZR.byId("method").addEventListener("change", showMethod);
    ZR.byId("grant").addEventListener("change", showMethod);

    form.addEventListener("submit", async function (event) {
        event.preventDefault();
        if (!ZR.isManager()) return;
        let answer;
        try {
            answer = await ZR.busy(ZR.byId("save"), ZR.post("/api/ayarlar", collect()));
        } catch (e) {
            ZR.showMessage("error", e.message, "save");
            return;
        }
        const fixed = answer.corrections || {};
        const parts = Object.keys(fixed).map(function (key) {
            return (captions[key] || key) + ": " + fixed[key];
        });
        ZR.showMessage(
            parts.length ? "warn" : "ok",
            parts.length
                ? "Ayarlar kaydedildi. Okunamayan değerlerin yerine varsayılanlar yazıldı: " + parts.join(", ") + "."
                : "Ayarlar kaydedildi.",
            "save",
        );
        try {
            await load();
        } catch (e) {
            if (e.status !== 401) ZR.showMessage("error", e.message, "load");
        }
    });

    function sleep(ms) {
        return new Promise(function (resolve) {
            setTimeout(resolve, ms);
        });
    }

    function showTestResult(kind, text) {
        const node = ZR.byId("test-result");
        node.hidden = false;
        node.className = "note " + kind;
        node.textContent = text;
    }

    ZR.byId("test-mail").addEventListener("click", async function () {
        const button = this;
        let before = null;
        try {
            before = (await ZR.get("/api/test-mail")).last;
        } catch (e) {
            // the request below says what is wrong
        }
        const beforeTime = before ? before.time : null;
        button.disabled = true;
        try {
            const answer = await ZR.post("/api/test-mail", {});
            showTestResult("", answer.message || "Test mesajı gönderiliyor…");
            ZR.clearMessage("test");
            // The mail goes on the program's own thread; its result comes when the mail server
            // has answered (or its time-outs have passed).
            let idle = 0;
            let sawRunning = false;
            for (;;) {
                await sleep(1000);
                const state = await ZR.get("/api/test-mail");
                const last = state.last;
                if (state.running) sawRunning = true;
                if (!state.running && last && (last.time !== beforeTime || sawRunning)) {
                    if (last.sent) showTestResult("good", last.message || "Test mesajı gönderilmiştir.");
                    else showTestResult("bad", last.message || "Test mesajı gönderilemedi.");
                    break;
                }
                if (!state.running && ++idle > 10) {
                    showTestResult("", "Test mesajının sonucu henüz gelmedi; sonucu Konsol sayfasında izleyebilirsiniz.");
                    break;
                }
            }
        } catch (e) {
            if (e.status !== 401) ZR.showMessage("error", e.message, "test");
        } finally {
            button.disabled = !ZR.isManager();
        }
    });

    return load();
});
