// Kuyruk: the queued mails, oldest first, with their attempts and last error; a failing or held
// row (or all of them) is released for the next check.
"use strict";

ZR.start(function () {
    const states = {
        waiting: { text: "Bekliyor", badge: "" },
        failing: { text: "Başarısız", badge: "warn" },
        held: { text: "Bekletiliyor", badge: "bad" },
    };
    const limit = 500;

    async function retry(body, button) {
        try {
            const answer = await ZR.busy(button, ZR.post("/api/kuyruk/yeniden", body));
            ZR.showMessage("ok", answer.message || answer.released + " satır yeniden denemeye açıldı.", "action");
        } catch (e) {
            ZR.showMessage("error", e.message, "action");
        }
        await load();
    }

    function row(r) {
        const state = states[r.state] || { text: r.state, badge: "" };
        const cells = [
            ZR.el("td", { class: "num", text: r.id }),
            ZR.el("td", { class: "nowrap" }, ZR.el("span", { class: "badge" + (state.badge ? " badge-" + state.badge : ""), text: state.text })),
            ZR.el("td", { class: "wrap", text: ZR.formatRecipients(r.recipients) }),
            ZR.el("td", { class: "wrap", text: r.subject }),
            ZR.el("td", { class: "nowrap", text: ZR.formatTime(r.added) }),
            ZR.el("td", { class: "num", text: ZR.formatAge(r.age_seconds) }),
            ZR.el("td", { class: "num", text: r.attempts || 0 }),
        ];
        const error = ZR.el("td", { class: r.last_error ? "error-text" : "" });
        if (r.last_error_kind) error.append(ZR.el("strong", { text: ZR.errorKindText(r.last_error_kind), title: r.last_error_kind }));
        if (r.last_error) error.append(r.last_error_kind ? ": " : "", r.last_error);
        cells.push(error);
        const action = ZR.el("td", { class: "nowrap" });
        if (r.state === "failing" || r.state === "held") {
            const button = ZR.el("button", {
                type: "button",
                class: "secondary retry",
                text: "Yeniden dene",
                "data-needs": "yonetici",
                "data-id": r.id,
                "aria-label": r.id + " numaralı satırı yeniden dene",
            });
            button.addEventListener("click", function () {
                retry({ id: r.id }, button);
            });
            action.append(button);
        }
        cells.push(action);
        return ZR.el("tr", { class: r.state, "data-id": r.id }, ...cells);
    }

    async function load() {
        let answer;
        try {
            answer = await ZR.get("/api/kuyruk" + ZR.query({ limit: limit }));
        } catch (e) {
            if (e.status !== 401) ZR.showMessage("error", e.message, "load");
            return;
        }
        ZR.clearMessage("load");
        ZR.setText("queue-length", ZR.formatNumber(answer.queue_length));
        ZR.setText("queue-failing", ZR.formatNumber(answer.failing));
        ZR.setText("queue-held", ZR.formatNumber(answer.held));
        const body = ZR.byId("queue-rows");
        const rows = answer.rows || [];
        if (!rows.length) {
            body.replaceChildren(ZR.el("tr", null, ZR.el("td", { colspan: 9, class: "empty", text: "Kuyrukta bekleyen mail yok." })));
        } else {
            body.replaceChildren(...rows.map(row));
        }
        const truncated = ZR.byId("truncated");
        truncated.hidden = !answer.truncated;
        truncated.textContent = answer.truncated
            ? "Kuyruğun yalnızca en eski " + ZR.formatNumber(rows.length) + " satırı gösteriliyor (toplam " + ZR.formatNumber(answer.queue_length) + ")."
            : "";
        const all = ZR.byId("retry-all");
        if (ZR.isManager()) {
            const some = answer.failing + answer.held > 0;
            all.disabled = !some;
            all.title = some ? "" : "Yeniden denenecek başarısız ya da bekletilen satır yok.";
        }
        ZR.applyRole(body);
    }

    ZR.byId("refresh").addEventListener("click", function () {
        ZR.busy(this, load());
    });

    ZR.byId("retry-all").addEventListener("click", function () {
        const ok = window.confirm(
            "Kuyruktaki tüm başarısız ve bekletilen mailler bir sonraki kontrolde yeniden denensin mi?",
        );
        if (ok) retry({ all: true }, this);
    });

    return load();
});
