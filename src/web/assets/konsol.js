// Konsol: the serving program's console lines as its window shows them, polled every second
// with the last line's number; the view follows the newest line unless the reader scrolled up.
"use strict";

ZR.start(function () {
    const view = ZR.byId("console");
    const colours = { red: "line-red", black: "line-black", blue: "line-blue", green: "line-green" };
    let lastSeq = 0;
    let maxLines = 500;
    let following = true;

    function atBottom() {
        return view.scrollHeight - view.scrollTop - view.clientHeight < 24;
    }

    function showFollowing() {
        ZR.setText(
            "follow-state",
            following ? "Yeni satırlar izleniyor." : "Yukarı kaydırdınız: yeni satırlar eklenir, görünüm yerinde kalır.",
        );
        ZR.byId("follow").hidden = following;
    }

    function toBottom() {
        view.scrollTop = view.scrollHeight;
    }

    // Lines are added and scrolled to in one go, so a scroll event that finds the view away from
    // its end was the reader's.
    view.addEventListener("scroll", function () {
        const bottom = atBottom();
        if (bottom !== following) {
            following = bottom;
            showFollowing();
        }
    });

    ZR.byId("follow").addEventListener("click", function () {
        following = true;
        toBottom();
        showFollowing();
    });

    function dropBefore(seq) {
        for (const node of Array.from(view.children)) {
            if (Number(node.dataset.seq) < seq) node.remove();
            else break;
        }
    }

    function add(answer) {
        if (answer.max_lines) maxLines = answer.max_lines;
        // Lines the program's console let go of (the window's "Ekranı temizle") go here too.
        if (answer.cleared_before !== null && answer.cleared_before !== undefined) dropBefore(answer.cleared_before);
        const lines = answer.lines || [];
        if (!lines.length) return;
        const fragment = document.createDocumentFragment();
        for (const line of lines) {
            if (line.seq <= lastSeq) continue;
            fragment.append(
                ZR.el("div", {
                    class: "line " + (colours[line.colour] || "line-black"),
                    dataset: { seq: String(line.seq) },
                    text: line.text,
                }),
            );
            lastSeq = line.seq;
        }
        view.append(fragment);
        while (view.children.length > maxLines) view.firstElementChild.remove();
        if (following) toBottom();
    }

    ZR.poll(
        async function () {
            add(await ZR.get("/api/konsol" + ZR.query({ sonra: lastSeq })));
        },
        1000,
        "konsol",
    );
});
