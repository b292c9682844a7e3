// Durum: the serving program's countdown, its switch and last check, the last hour against the
// cap and the queue. Polls /api/durum; the countdown ticks here between two answers.
"use strict";

ZR.start(function () {
    const programNames = { hizmet: "hizmet", tepsi: "tepsi programı" };
    let state = null;
    let deadline = null; // the browser's time at which the countdown reaches zero

    function badge(text, kind) {
        return ZR.el("span", { class: "badge" + (kind ? " badge-" + kind : ""), text: text });
    }

    function answered(id, value) {
        const node = ZR.byId(id);
        if (value === null || value === undefined) node.replaceChildren(badge("Bilinmiyor"));
        else node.replaceChildren(value ? badge("Evet", "good") : badge("Hayır", "bad"));
    }

    function showCountdown() {
        const box = ZR.byId("remaining");
        if (!state) return;
        const running = state.switched_on && !state.check_running && deadline !== null;
        box.classList.toggle("paused", !running);
        if (running) box.textContent = ZR.formatClock((deadline - Date.now()) / 1000);
        else box.textContent = state.remaining || "--:--:--";
    }

    function showOutcome(last) {
        const node = ZR.byId("last-outcome");
        if (!last || !last.start) {
            node.replaceChildren(badge("Henüz kontrol yapılmadı"));
            return;
        }
        if (!last.end && !last.outcome) {
            node.replaceChildren(badge("Sürüyor", "warn"));
            return;
        }
        switch (last.outcome) {
            case "ok":
                node.replaceChildren(badge("Başarılı", "good"));
                break;
            case "failed":
                node.replaceChildren(badge("Başarısız", "bad"));
                break;
            case "skipped":
                node.replaceChildren(badge("Atlandı (işi başka bir program yaptı)"));
                break;
            default:
                node.replaceChildren(badge("Bilinmiyor"));
        }
    }

    function showQueue(q, error) {
        const ids = ["hour-mails", "hour-addresses", "last-sent", "queue-length", "queue-failing", "queue-held", "queue-oldest"];
        if (!q) {
            for (const id of ids) ZR.setText(id, "—");
            if (error) ZR.showMessage("error", "Kuyruk okunamadı: " + error, "queue");
            return;
        }
        ZR.clearMessage("queue");
        const hour = q.last_hour || {};
        ZR.setText("hour-mails", ZR.formatNumber(hour.mails));
        ZR.setText("hour-addresses", ZR.formatNumber(hour.addresses) + " / " + ZR.formatNumber(hour.cap));
        const share = hour.cap > 0 ? Math.min(1, hour.addresses / hour.cap) : 0;
        ZR.byId("hour-meter-bar").style.width = Math.round(share * 100) + "%";
        ZR.byId("hour-meter").classList.toggle("full", share >= 1);
        ZR.byId("hour-meter").setAttribute("aria-label", "Saatlik sınırın %" + Math.round(share * 100) + " kadarı kullanıldı");
        ZR.setText("last-sent", ZR.formatTime(q.last_sent));
        ZR.setText("queue-length", ZR.formatNumber(q.queue_length));
        const failing = ZR.byId("queue-failing");
        failing.replaceChildren(q.failing > 0 ? badge(ZR.formatNumber(q.failing), "warn") : ZR.formatNumber(q.failing));
        const held = ZR.byId("queue-held");
        held.replaceChildren(q.held > 0 ? badge(ZR.formatNumber(q.held), "bad") : ZR.formatNumber(q.held));
        ZR.setText(
            "queue-oldest",
            q.oldest_queued ? ZR.formatTime(q.oldest_queued) + " (" + ZR.formatAge(q.oldest_age_seconds) + ")" : "—",
        );
    }

    function show(s) {
        state = s;
        const seconds = ZR.parseClock(s.remaining);
        deadline = seconds === null ? null : Date.now() + seconds * 1000;
        showCountdown();

        ZR.setText("next-check", s.switched_on ? ZR.formatTime(s.next_check) : "Anahtar kapalı");
        ZR.setText("interval", s.check_interval_minutes ? s.check_interval_minutes + " dakika" : "—");
        ZR.setText(
            "cycle-state",
            s.check_running ? "Kontrol sürüyor…" : s.switched_on ? "Sıradaki kontrol bekleniyor" : "Geri sayım durduruldu",
        );

        const sw = ZR.byId("switch");
        sw.setAttribute("aria-checked", s.switched_on ? "true" : "false");
        ZR.setText("switch-label", s.switched_on ? "Otomatik kontrol açık" : "Otomatik kontrol kapalı");
        const checkNow = ZR.byId("check-now");
        if (ZR.isManager()) {
            checkNow.disabled = !!s.check_running;
            checkNow.title = s.check_running ? "Bir kontrol zaten sürüyor." : "Bir kontrolü hemen yapar (süre uyarıları ve e-posta kuyruğu), ardından sayacı yeniden başlatır.";
        }
        ZR.setText(
            "switch-note",
            "Bu anahtar yalnızca bu sayfayı sunan programın (" +
                (programNames[s.program] || s.program || "?") + ", " + (s.host || "?") +
                ") geri sayımını durdurur.",
        );

        const last = s.last_check || {};
        showOutcome(s.last_check);
        ZR.setText("last-start", ZR.formatTime(last.start));
        ZR.setText("last-end", ZR.formatTime(last.end));
        ZR.setText(
            "last-duration",
            last.duration_ms === null || last.duration_ms === undefined || !last.end
                ? "—"
                : (last.duration_ms / 1000).toLocaleString("tr-TR", { maximumFractionDigits: 1 }) + " sn",
        );
        const errorNode = ZR.byId("last-error");
        if (last.outcome === "failed" && (last.error || last.error_kind)) {
            errorNode.textContent = (last.error_kind ? ZR.errorKindText(last.error_kind) + ": " : "") + (last.error || "");
            errorNode.hidden = false;
        } else {
            errorNode.hidden = true;
        }
        answered("database-answered", s.database_answered);
        answered("mail-answered", s.mail_server_answered);
        ZR.byId("healthy").replaceChildren(s.healthy ? badge("Sağlıklı", "good") : badge("Sorunlu", "bad"));

        ZR.setText("program", programNames[s.program] || s.program);
        ZR.setText("host", s.host);
        ZR.setText("version", s.version);
        ZR.setText("started", ZR.formatTime(s.started));
        ZR.setText("read-at", ZR.formatTime(s.queue && s.queue.time));

        showQueue(s.queue, s.queue_error);
    }

    const poller = ZR.poll(
        async function () {
            show(await ZR.get("/api/durum"));
        },
        3000,
        "durum",
    );
    setInterval(showCountdown, 1000);

    ZR.byId("switch").addEventListener("click", async function () {
        if (!state) return;
        const on = !state.switched_on;
        try {
            const answer = await ZR.busy(this, ZR.post("/api/anahtar", { on: on }));
            ZR.showMessage(
                "ok",
                answer.switched_on ? "Otomatik kontrol açıldı; geri sayım yeniden başladı." : "Otomatik kontrol kapatıldı; geri sayım durdu.",
                "action",
            );
        } catch (e) {
            ZR.showMessage("error", e.message, "action");
        }
        poller.now();
    });

    ZR.byId("check-now").addEventListener("click", async function () {
        try {
            const answer = await ZR.busy(this, ZR.post("/api/simdi-kontrol", {}));
            ZR.showMessage(
                answer.started ? "ok" : "warn",
                answer.message || (answer.started ? "Kontrol başlatıldı." : "Kontrol başlatılamadı."),
                "action",
            );
        } catch (e) {
            ZR.showMessage("error", e.message, "action");
        }
        poller.now();
    });
});
