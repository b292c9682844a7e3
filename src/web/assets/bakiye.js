// Bakiye listesi: opens the balance list of a declaration in a tab of its own (the document
// may not be framed). The document is asked for first, so a declaration that is not there is
// said here rather than in an empty tab; a browser that blocks the tab gets a link instead.
"use strict";

ZR.start(function () {
    const input = ZR.byId("dosyaid");

    function link(id) {
        return ZR.el("a", { href: "/bakiye-listesi/" + id, target: "_blank", rel: "noopener", text: "DOSYAID " + id });
    }

    function remember(id) {
        const list = ZR.byId("opened");
        for (const li of Array.from(list.children)) if (li.dataset.id === id) li.remove();
        list.prepend(ZR.el("li", { dataset: { id: id } }, link(id)));
        ZR.byId("opened-card").hidden = false;
    }

    // Resolves with null when the document is there, else with the Turkish reason.
    async function problem(id) {
        let answer;
        try {
            answer = await fetch("/bakiye-listesi/" + id, { credentials: "same-origin" });
        } catch (e) {
            return "Sunucuya ulaşılamadı. Ağ bağlantısını ve programın çalıştığını denetleyin.";
        }
        if (answer.status === 401) {
            location.assign(ZR.loginPath());
            return "Oturumunuz sona erdi; yeniden giriş yapın.";
        }
        if (answer.ok) return null;
        try {
            const data = await answer.json();
            if (data && data.error) return data.error;
        } catch (e) {
            // not JSON: the status says enough
        }
        return "Bakiye listesi alınamadı (HTTP " + answer.status + ").";
    }

    async function open(id) {
        const reason = await problem(id);
        if (reason) {
            ZR.showMessage("error", "DOSYAID " + id + ": " + reason, "open");
            return;
        }
        const tab = window.open("/bakiye-listesi/" + id, "_blank");
        if (tab) {
            tab.opener = null;
            ZR.showMessage("ok", "DOSYAID " + id + " için bakiye listesi yeni sekmede açıldı.", "open");
        } else {
            const note = ZR.showMessage("warn", "Tarayıcı yeni sekmeyi engelledi; açmak için bağlantıya tıklayın: ", "open");
            note.querySelector(".notice-text").append(link(id));
        }
        remember(id);
    }

    ZR.byId("balance-form").addEventListener("submit", function (event) {
        event.preventDefault();
        const id = input.value.trim();
        if (!/^\d+$/.test(id)) {
            ZR.showMessage("error", "DOSYAID yalnızca rakamlardan oluşmalı.", "open");
            input.focus();
            return;
        }
        ZR.busy(ZR.byId("open"), open(id));
    });

    const fromAddress = new URLSearchParams(location.search).get("dosyaid");
    if (fromAddress && /^\d+$/.test(fromAddress)) input.value = fromAddress;
    input.focus();
});
