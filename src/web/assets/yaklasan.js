// Yaklaşan uyarılar: the deadline notices the plan will send in the next N days, one block
// per day; each DOSYAID opens the balance list the notice would carry.
"use strict";

ZR.start(function () {
    function balanceLink(id) {
        return ZR.el("a", {
            href: "/bakiye-listesi/" + encodeURIComponent(id),
            target: "_blank",
            rel: "noopener",
            title: "Bakiye listesini yeni sekmede açar",
            text: id,
        });
    }

    function readDays() {
        const text = ZR.byId("days").value.trim();
        if (!/^\d+$/.test(text) || Number(text) < 1 || Number(text) > 366) return null;
        return Number(text);
    }

    async function load() {
        const days = readDays();
        if (days === null) {
            ZR.showMessage("error", "Gün sayısı 1 ile 366 arasında bir tam sayı olmalı.", "load");
            return;
        }
        history.replaceState(null, "", location.pathname + (days === 7 ? "" : "?days=" + days));
        let answer;
        try {
            answer = await ZR.get("/api/yaklasan" + ZR.query({ days: days }));
        } catch (e) {
            if (e.status !== 401) ZR.showMessage("error", e.message, "load");
            return;
        }
        ZR.clearMessage("load");
        if (answer.notices_enabled === false) {
            ZR.showMessage("warn", "E-posta gönderimi ayarlarda kapalı: bu uyarılar gönderim açılmadıkça gitmez.", "enabled");
        } else {
            ZR.clearMessage("enabled");
        }
        ZR.setText("range", "Dönem: " + ZR.formatDate(answer.from) + " – " + ZR.formatDate(answer.to));
        const notices = answer.notices || [];
        const body = ZR.byId("forecast-rows");
        const rows = [];
        let day = null;
        let count = 0;
        for (const n of notices) {
            if (n.date !== day) {
                day = n.date;
                const sameDay = notices.filter(function (x) {
                    return x.date === day;
                }).length;
                rows.push(
                    ZR.el(
                        "tr",
                        { class: "day-row", "data-date": day },
                        ZR.el("td", {
                            colspan: 6,
                            text: ZR.formatDate(day) + " " + ZR.weekday(day) + " · " + sameDay + " uyarı",
                        }),
                    ),
                );
            }
            ++count;
            rows.push(
                ZR.el(
                    "tr",
                    { "data-dosyaid": n.DOSYAID },
                    ZR.el("td", { class: "num" }, balanceLink(n.DOSYAID)),
                    ZR.el("td", { class: "nowrap mono", text: n.registration_number }),
                    ZR.el("td", { class: "wrap", text: n.customer }),
                    ZR.el("td", { class: "nowrap", text: n.declaration_kind }),
                    ZR.el("td", { class: "num", text: n.KACGUNKALA }),
                    ZR.el("td", { class: "wrap", text: ZR.formatRecipients(n.recipients) }),
                ),
            );
        }
        if (!rows.length) {
            rows.push(ZR.el("tr", null, ZR.el("td", { colspan: 6, class: "empty", text: "Bu süre içinde gönderilecek uyarı yok." })));
        }
        body.replaceChildren(...rows);
        ZR.setText("forecast-summary", count ? "Önümüzdeki " + days + " günde " + count + " uyarı gönderilecek." : "");
    }

    ZR.byId("days-form").addEventListener("submit", function (event) {
        event.preventDefault();
        ZR.busy(ZR.byId("show"), load());
    });

    const fromAddress = new URLSearchParams(location.search).get("days");
    if (fromAddress && /^\d+$/.test(fromAddress)) ZR.byId("days").value = fromAddress;
    return load();
});
