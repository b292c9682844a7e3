// Gönderilenler: the sent-mail log, newest first, filtered and paged by the server. The filter
// and the page live in the address, so a reload or a shared link shows the same rows.
"use strict";

ZR.start(function () {
    const form = ZR.byId("filters");
    const fields = ["from", "to", "recipient", "subject", "dosyaid"];
    const kinds = { notice: "Süre uyarısı", queue: "Kuyruk" };
    let page = 1;

    function readAddress() {
        const params = new URLSearchParams(location.search);
        for (const f of fields) {
            const v = params.get(f) || "";
            ZR.byId(f).value = (f === "from" || f === "to") && ZR.parseDate(v) ? ZR.formatDate(v) : v;
        }
        const size = params.get("page_size");
        if (size && ZR.byId("page-size").querySelector('option[value="' + CSS.escape(size) + '"]')) ZR.byId("page-size").value = size;
        page = Math.max(1, parseInt(params.get("page") || "1", 10) || 1);
    }

    // The filter as the server takes it; dates typed as gg.aa.yyyy go as yyyy-MM-dd.
    function filters() {
        const out = {};
        for (const f of fields) out[f] = ZR.byId(f).value.trim();
        for (const f of ["from", "to"]) if (out[f] && ZR.parseDate(out[f])) out[f] = ZR.parseDate(out[f]);
        out.page = page;
        out.page_size = ZR.byId("page-size").value;
        return out;
    }

    function check(params) {
        if (params.from && !ZR.parseDate(params.from)) return "Başlangıç tarihi gg.aa.yyyy biçiminde bir gün olmalı (ör. 01.12.2026).";
        if (params.to && !ZR.parseDate(params.to)) return "Bitiş tarihi gg.aa.yyyy biçiminde bir gün olmalı (ör. 31.12.2026).";
        if (params.dosyaid && !/^\d+$/.test(params.dosyaid)) return "DOSYAID yalnızca rakamlardan oluşmalı.";
        if (params.from && params.to && params.from > params.to) return "Başlangıç tarihi bitiş tarihinden sonra olamaz.";
        return null;
    }

    function row(r) {
        const id = r.dosyaid === null || r.dosyaid === undefined || r.dosyaid === 0 ? "" : String(r.dosyaid);
        const idCell = ZR.el("td", { class: "num" });
        if (id) {
            idCell.append(
                ZR.el("a", {
                    href: "/bakiye-listesi/" + encodeURIComponent(id),
                    target: "_blank",
                    rel: "noopener",
                    title: "Bu beyannamenin bugünkü bakiye listesini yeni sekmede açar",
                    text: id,
                }),
            );
        }
        return ZR.el(
            "tr",
            null,
            ZR.el("td", { class: "nowrap", text: ZR.formatTime(r.time) }),
            ZR.el("td", { class: "nowrap", text: kinds[r.kind] || r.kind || "" }),
            idCell,
            ZR.el("td", { class: "num", text: r.days_left === null || r.days_left === undefined ? "" : r.days_left }),
            ZR.el("td", { class: "wrap", text: ZR.formatRecipients(r.recipients) }),
            ZR.el("td", { class: "wrap", text: r.subject }),
            ZR.el("td", { class: "nowrap", text: r.has_attachment ? "Var" : "Yok" }),
            ZR.el("td", { class: "mono message-id", text: r.message_id || "" }),
        );
    }

    async function load(push) {
        const params = filters();
        const problem = check(params);
        if (problem) {
            ZR.showMessage("error", problem, "load");
            return;
        }
        const query = ZR.query(params);
        if (push) history.replaceState(null, "", location.pathname + query);
        let answer;
        try {
            answer = await ZR.get("/api/gonderilenler" + query);
        } catch (e) {
            if (e.status !== 401) ZR.showMessage("error", e.message, "load");
            return;
        }
        ZR.clearMessage("load");
        const rows = answer.rows || [];
        const body = ZR.byId("sent-rows");
        if (!rows.length) {
            body.replaceChildren(
                ZR.el("tr", null, ZR.el("td", { colspan: 8, class: "empty", text: page > 1 ? "Bu sayfada kayıt yok." : "Süzgece uyan gönderim yok." })),
            );
        } else {
            body.replaceChildren(...rows.map(row));
        }
        page = answer.page || page;
        const size = answer.page_size || Number(params.page_size);
        const first = (page - 1) * size + 1;
        ZR.setText("page-label", "Sayfa " + page);
        ZR.setText(
            "result-summary",
            rows.length ? first + "–" + (first + rows.length - 1) + ". kayıtlar gösteriliyor, en yeni önce." : "",
        );
        ZR.byId("previous").disabled = page <= 1;
        ZR.byId("next").disabled = !answer.has_more;
    }

    form.addEventListener("submit", function (event) {
        event.preventDefault();
        page = 1;
        ZR.busy(ZR.byId("apply"), load(true));
    });
    ZR.byId("reset").addEventListener("click", function () {
        for (const f of fields) ZR.byId(f).value = "";
        page = 1;
        load(true);
    });
    ZR.byId("previous").addEventListener("click", function () {
        if (page > 1) {
            page -= 1;
            load(true);
        }
    });
    ZR.byId("next").addEventListener("click", function () {
        page += 1;
        load(true);
    });

    readAddress();
    return load(false);
});
