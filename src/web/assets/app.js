// What every page of the web console shares: the bar at the top, the session, the requests to
// /api/ with the CSRF header, messages in Turkish, and the formats of times and durations.
// A page's own script calls ZR.start(function (session) { ... }) once the document is read.
"use strict";

(function () {
    const ZR = {};
    window.ZR = ZR;

    ZR.session = null;

    const pages = [
        { path: "/", name: "durum", title: "Durum" },
        { path: "/konsol", name: "konsol", title: "Konsol" },
        { path: "/kuyruk", name: "kuyruk", title: "Kuyruk" },
        { path: "/gonderilenler", name: "gonderilenler", title: "Gönderilenler" },
        { path: "/yaklasan", name: "yaklasan", title: "Yaklaşan uyarılar" },
        { path: "/bakiye", name: "bakiye", title: "Bakiye listesi" },
        { path: "/ayarlar", name: "ayarlar", title: "Ayarlar" },
    ];

    const roleNames = { yonetici: "yönetici", izleyici: "izleyici" };

    ZR.viewerReason =
        "Bu işlem için yönetici yetkisi gerekir; hesabınız yalnızca izleyici (okuma) yetkisine sahip.";

    // ---- Building elements (text always through textContent: data never becomes markup) ----

    // el("td", {class: "num", text: "12"}, child, ...); attributes other than class/text/dataset
    // are set as they stand; null and undefined children are skipped.
    ZR.el = function (tag, props) {
        const node = document.createElement(tag);
        if (props) {
            for (const key of Object.keys(props)) {
                const value = props[key];
                if (value === undefined || value === null || value === false) continue;
                if (key === "class") node.className = value;
                else if (key === "text") node.textContent = String(value);
                else if (key === "dataset") Object.assign(node.dataset, value);
                else if (key === "onclick") node.addEventListener("click", value);
                else node.setAttribute(key, value === true ? "" : String(value));
            }
        }
        for (let i = 2; i < arguments.length; ++i) {
            const child = arguments[i];
            if (child === undefined || child === null) continue;
            node.append(child instanceof Node ? child : document.createTextNode(String(child)));
        }
        return node;
    };

    ZR.byId = function (id) {
        return document.getElementById(id);
    };

    ZR.setText = function (id, text) {
        const node = typeof id === "string" ? ZR.byId(id) : id;
        if (node) node.textContent = text === undefined || text === null ? "—" : String(text);
    };

    // ---- Formats ----

    function pad(n, width) {
        return String(n).padStart(width || 2, "0");
    }

    const isoPattern = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?/;

    // "2026-12-17T19:10:47" (the program's local time, as --status --json) → "17.12.2026 19:10:47".
    // The text is taken as it stands: the program's clock, not the browser's time zone.
    ZR.formatTime = function (iso) {
        if (!iso) return "—";
        const m = isoPattern.exec(String(iso));
        if (!m) return String(iso);
        const date = m[3] + "." + m[2] + "." + m[1];
        if (m[4] === undefined) return date;
        return date + " " + m[4] + ":" + m[5] + ":" + (m[6] || "00");
    };

    // "2026-12-17" → "17.12.2026".
    ZR.formatDate = function (iso) {
        if (!iso) return "—";
        const m = isoPattern.exec(String(iso));
        return m ? m[3] + "." + m[2] + "." + m[1] : String(iso);
    };

    // "17.12.2026" (or "2026-12-17") → "2026-12-17"; null when it is not a real day.
    ZR.parseDate = function (text) {
        const t = String(text || "").trim();
        let m = /^(\d{1,2})[.\/](\d{1,2})[.\/](\d{4})$/.exec(t);
        let y, mo, d;
        if (m) {
            d = Number(m[1]);
            mo = Number(m[2]);
            y = Number(m[3]);
        } else if ((m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t))) {
            y = Number(m[1]);
            mo = Number(m[2]);
            d = Number(m[3]);
        } else {
            return null;
        }
        const day = new Date(y, mo - 1, d);
        if (day.getFullYear() !== y || day.getMonth() !== mo - 1 || day.getDate() !== d) return null;
        return y + "-" + pad(mo) + "-" + pad(d);
    };

    // A list of addresses as "a@b, c@d", so that a narrow column breaks it between addresses.
    ZR.formatRecipients = function (list) {
        if (Array.isArray(list)) return list.join(", ");
        return String(list || "")
            .split(/\s*[,;]\s*/)
            .filter(Boolean)
            .join(", ");
    };

    const weekdays = ["Pazar", "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi"];

    ZR.weekday = function (iso) {
        const m = isoPattern.exec(String(iso || ""));
        if (!m) return "";
        return weekdays[new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getDay()];
    };

    // Seconds → "00:12:34" (hours beyond 99 as they are).
    ZR.formatClock = function (seconds) {
        const s = Math.max(0, Math.floor(seconds));
        return pad(Math.floor(s / 3600)) + ":" + pad(Math.floor((s % 3600) / 60)) + ":" + pad(s % 60);
    };

    // "00:12:34" → 754; null when it does not read.
    ZR.parseClock = function (text) {
        const m = /^(\d+):(\d{2}):(\d{2})$/.exec(String(text || "").trim());
        if (!m) return null;
        return Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]);
    };

    // An age in words: "45 sn", "12 dk", "3 sa 5 dk", "2 gün 4 sa".
    ZR.formatAge = function (seconds) {
        if (seconds === null || seconds === undefined || isNaN(seconds)) return "—";
        const s = Math.max(0, Math.floor(seconds));
        if (s < 60) return s + " sn";
        const minutes = Math.floor(s / 60);
        if (minutes < 60) return minutes + " dk";
        const hours = Math.floor(minutes / 60);
        if (hours < 24) return hours + " sa " + (minutes % 60) + " dk";
        return Math.floor(hours / 24) + " gün " + (hours % 24) + " sa";
    };

    ZR.formatNumber = function (n) {
        if (n === null || n === undefined) return "—";
        return Number(n).toLocaleString("tr-TR");
    };

    ZR.yesNo = function (value) {
        if (value === null || value === undefined) return "Bilinmiyor";
        return value ? "Evet" : "Hayır";
    };

    const errorKinds = {
        veritabani: "Veritabanı",
        dosya: "Dosya",
        ayar: "Ayar",
        sifre: "Şifre",
        baglanti: "Bağlantı",
        kimlik: "Kimlik doğrulama",
        "alici-kalici": "Alıcı reddedildi (kalıcı)",
        "alici-gecici": "Alıcı reddedildi (geçici)",
        "mesaj-kalici": "Mesaj reddedildi (kalıcı)",
        "mesaj-gecici": "Mesaj reddedildi (geçici)",
        gonderim: "Gönderim",
        "eposta-kapali": "E-posta gönderimi kapalı",
        diger: "Diğer",
    };

    // The stored kind word in words a clerk reads; an unknown word as it stands.
    ZR.errorKindText = function (kind) {
        if (!kind) return "";
        return errorKinds[kind] || kind;
    };

    // ---- Messages ----

    function messageBox() {
        let box = ZR.byId("messages");
        if (!box) {
            box = ZR.el("div", { id: "messages", class: "messages", "aria-live": "polite" });
            const main = document.querySelector("main") || document.body;
            main.prepend(box);
        }
        return box;
    }

    // kind: "error", "ok" or "warn". A message with a key replaces the earlier one of that key.
    ZR.showMessage = function (kind, text, key) {
        const box = messageBox();
        if (key) ZR.clearMessage(key);
        const close = ZR.el("button", {
            type: "button",
            class: "close",
            "aria-label": "Kapat",
            title: "Kapat",
            text: "×",
        });
        const note = ZR.el(
            "div",
            { class: "notice notice-" + kind, role: kind === "error" ? "alert" : "status" },
            ZR.el("span", { class: "notice-text", text: text }),
            close,
        );
        if (key) note.dataset.key = key;
        close.addEventListener("click", function () {
            note.remove();
        });
        box.append(note);
        return note;
    };

    ZR.clearMessage = function (key) {
        const box = ZR.byId("messages");
        if (!box) return;
        for (const n of Array.from(box.querySelectorAll(".notice"))) {
            if (n.dataset.key === key) n.remove();
        }
    };

    ZR.clearMessages = function () {
        const box = ZR.byId("messages");
        if (box) box.replaceChildren();
    };

    // ---- Requests ----

    class ApiError extends Error {
        constructor(status, message, data) {
            super(message);
            this.status = status;
            this.data = data;
        }
    }
    ZR.ApiError = ApiError;

    ZR.loginPath = function () {
        const here = location.pathname + location.search;
        return here === "/" ? "/giris" : "/giris?sonra=" + encodeURIComponent(here);
    };

    function statusText(status) {
        switch (status) {
            case 400:
                return "İstek geçersiz.";
            case 401:
                return "Oturumunuz sona erdi; yeniden giriş yapın.";
            case 403:
                return "Bu işlem için yetkiniz yok.";
            case 404:
                return "İstenen kayıt bulunamadı.";
            case 429:
                return "Çok fazla istek; biraz sonra yeniden deneyin.";
            case 503:
                return "Veritabanı şu an yanıt vermiyor.";
            default:
                return "Sunucu bir hata bildirdi (HTTP " + status + ").";
        }
    }

    // One request to the program. Resolves with the answer's JSON; rejects with an ApiError whose
    // message is Turkish (the server's own "error" text when it gave one). A request that finds no
    // session (401) goes to the login page, except where options.stayOn401 says otherwise.
    ZR.api = async function (method, path, body, options) {
        options = options || {};
        const init = { method: method, credentials: "same-origin", headers: {} };
        init.headers["Accept"] = "application/json";
        if (method !== "GET") {
            init.headers["Content-Type"] = "application/json";
            if (ZR.session && ZR.session.csrf) init.headers["X-CSRF-Token"] = ZR.session.csrf;
            init.body = JSON.stringify(body || {});
        }
        let answer;
        try {
            answer = await fetch(path, init);
        } catch (e) {
            throw new ApiError(0, "Sunucuya ulaşılamadı. Ağ bağlantısını ve programın çalıştığını denetleyin.");
        }
        let data = null;
        const type = answer.headers.get("Content-Type") || "";
        if (type.indexOf("application/json") >= 0) {
            try {
                data = await answer.json();
            } catch (e) {
                data = null;
            }
        }
        if (answer.status === 401 && !options.stayOn401) {
            location.assign(ZR.loginPath());
            throw new ApiError(401, statusText(401), data);
        }
        if (!answer.ok) {
            const text = data && typeof data.error === "string" && data.error ? data.error : statusText(answer.status);
            throw new ApiError(answer.status, text, data);
        }
        if (data === null && answer.status !== 204) {
            throw new ApiError(answer.status, "Sunucudan beklenmeyen bir yanıt geldi (HTTP " + answer.status + ").");
        }
        return data || {};
    };

    ZR.get = function (path, options) {
        return ZR.api("GET", path, null, options);
    };

    ZR.post = function (path, body, options) {
        return ZR.api("POST", path, body, options);
    };

    // A query string from an object, leaving out empty values.
    ZR.query = function (params) {
        const parts = [];
        for (const key of Object.keys(params)) {
            const v = params[key];
            if (v === undefined || v === null || v === "") continue;
            parts.push(encodeURIComponent(key) + "=" + encodeURIComponent(v));
        }
        return parts.length ? "?" + parts.join("&") : "";
    };

    // Calls task now and again interval ms after each run has ended (never two at once). A failed
    // run shows its error under key and the next success removes it. Returns {now(), stop()}.
    ZR.poll = function (task, interval, key) {
        let timer = null;
        let stopped = false;
        let running = false;
        async function run() {
            if (stopped || running) return;
            running = true;
            clearTimeout(timer);
            try {
                await task();
                if (key) ZR.clearMessage(key);
            } catch (e) {
                if (key && e && e.status !== 401) ZR.showMessage("error", e.message, key);
            } finally {
                running = false;
                if (!stopped) timer = setTimeout(run, interval);
            }
        }
        run();
        return {
            now: run,
            stop: function () {
                stopped = true;
                clearTimeout(timer);
            },
        };
    };

    // ---- Role ----

    ZR.isManager = function () {
        return !!ZR.session && ZR.session.role === "yonetici";
    };

    // Every control marked data-needs="yonetici" under root is disabled for a viewer, with a
    // tooltip that says why.
    ZR.applyRole = function (root) {
        if (ZR.isManager()) return;
        if (!root && document.querySelector('[data-needs="yonetici"]')) {
            ZR.showMessage("warn", "Hesabınız izleyici: bu sayfayı görebilir, değişiklik yapamazsınız.", "role");
        }
        for (const node of (root || document).querySelectorAll('[data-needs="yonetici"]')) {
            node.disabled = true;
            node.title = ZR.viewerReason;
            node.setAttribute("aria-disabled", "true");
        }
    };

    // Disables button while promise runs (a second click does nothing), then restores it.
    ZR.busy = async function (button, promise) {
        const wasDisabled = button.disabled;
        button.disabled = true;
        button.setAttribute("aria-busy", "true");
        try {
            return await promise;
        } finally {
            button.removeAttribute("aria-busy");
            button.disabled = wasDisabled;
        }
    };

    // ---- The bar at the top and the footer ----

    function renderTopbar(session) {
        const bar = ZR.byId("topbar");
        if (!bar) return;
        const current = document.body.dataset.page;
        const list = ZR.el("ul");
        for (const page of pages) {
            const link = ZR.el("a", { href: page.path, text: page.title });
            if (page.name === current) link.setAttribute("aria-current", "page");
            list.append(ZR.el("li", null, link));
        }
        const logout = ZR.el("button", { type: "button", id: "logout", text: "Çıkış" });
        logout.addEventListener("click", async function () {
            try {
                await ZR.post("/api/cikis", {}, { stayOn401: true });
            } catch (e) {
                // The session is gone either way; the login page is where to go.
            }
            location.assign("/giris");
        });
        const nav = ZR.el("nav", { class: "nav", "aria-label": "Sayfalar" }, list);
        bar.replaceChildren(
            ZR.el("a", { class: "brand", href: "/", text: "ZorirEderer" }),
            nav,
            ZR.el(
                "div",
                { class: "who" },
                ZR.el("span", { id: "who-user", class: "user", text: session.user }),
                ZR.el("span", {
                    id: "who-role",
                    class: "role",
                    text: roleNames[session.role] || session.role,
                }),
                logout,
            ),
        );
        // On a phone the pages are one row that scrolls sideways: the current one in sight.
        const here = nav.querySelector('[aria-current="page"]');
        if (here && nav.scrollWidth > nav.clientWidth) {
            const left = here.getBoundingClientRect().left - nav.getBoundingClientRect().left + nav.scrollLeft;
            nav.scrollLeft = left - (nav.clientWidth - here.offsetWidth) / 2;
        }
    }

    function renderFooter(session) {
        const footer = ZR.byId("footer");
        if (footer) footer.textContent = "ZorirEderer " + (session.version || "") + " · web konsolu";
    }

    // Reads the session (a page without one goes to the login page), draws the bar, marks the
    // manager's controls, then calls init(session).
    ZR.start = function (init) {
        document.addEventListener("DOMContentLoaded", async function () {
            let session;
            try {
                session = await ZR.get("/api/oturum");
            } catch (e) {
                if (e.status !== 401) ZR.showMessage("error", e.message, "session");
                return;
            }
            ZR.session = session;
            document.body.dataset.role = session.role;
            renderTopbar(session);
            renderFooter(session);
            ZR.applyRole();
            try {
                await init(session);
            } catch (e) {
                if (e && e.status !== 401) ZR.showMessage("error", e.message || String(e), "init");
            }
        });
    };
})();
