// The live pages: the results table (/) and the big clock (/uhr). Every message of the web
// socket is a whole snapshot, so each one replaces what the page shows. Texts in it come from
// start lists and protocol files and go in through textContent only.
"use strict";

(function () {
    function twoDigits(value) {
        return (value < 10 ? "0" : "") + value;
    }

    // The program's time text: "0,05", "1.01,00", "1:00.00,00"; accuracy 2 hundredths, 1 tenths,
    // 0 whole seconds. A negative time reads 0, hours count modulo 100.
    function formatTime(ms, accuracy) {
        var t = Number(ms) | 0; // the program keeps times in 32 bits
        if (t < 0) {
            t = 0;
        }
        var h = Math.floor(t / 10);
        var s = Math.floor(h / 100);
        var m = Math.floor(s / 60);
        var hours = Math.floor(m / 60);
        var text = twoDigits(hours % 100) + ":" + twoDigits(m % 60) + "." + twoDigits(s % 60);
        if (accuracy === 1) {
            text += "," + (Math.floor(h / 10) % 10);
        } else if (accuracy > 1) {
            text += "," + twoDigits(h % 100);
        }
        // Leading zeros and separators go, but the last seconds digit and what follows stay.
        var p = text.search(/[1-9]/);
        if (p < 0 || p > 7) {
            p = 7;
        }
        return text.substring(Math.min(p, text.length));
    }
    window.formatTime = formatTime;

    var clock = document.getElementById("rennuhr");
    var status = document.getElementById("status");
    var table = document.querySelector("#protokoll tbody");
    var lastNumber = document.getElementById("letzter-nr");
    var lastTime = document.getElementById("letzter-zeit");
    var openBox = document.getElementById("offen");
    var openCount = document.getElementById("offen-zahl");
    var openList = document.getElementById("offen-zeiten");
    if (!clock || !location.host) {
        return;
    }

    var snapshot = null;
    var arrival = 0;
    var tickers = []; // {cell, ms} of each running competitor's time cell

    function setText(element, text) {
        if (element && element.textContent !== text) {
            element.textContent = text;
        }
    }

    function elapsed() {
        return snapshot.clock && snapshot.clock.running ? performance.now() - arrival : 0;
    }

    function tick() {
        if (!snapshot) {
            return;
        }
        var since = elapsed();
        var accuracy = snapshot.accuracy;
        setText(clock, formatTime((snapshot.clock ? Number(snapshot.clock.ms) : 0) + since, accuracy));
        for (var i = 0; i < tickers.length; ++i) {
            setText(tickers[i].cell, formatTime(tickers[i].ms + since, accuracy));
        }
    }

    function text(value) {
        return value === null || value === undefined ? "" : String(value);
    }

    function cell(row, className, value) {
        var td = document.createElement("td");
        td.className = className;
        td.textContent = text(value);
        row.appendChild(td);
        return td;
    }

    function showTable(rows, last) {
        var body = document.createElement("tbody");
        var marked = false;
        tickers = [];
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i] || {};
            var tr = document.createElement("tr");
            cell(tr, "platz", row.place);
            cell(tr, "nr", row.number);
            var time = cell(tr, "zeit", row.time);
            cell(tr, "split", row.split);
            if (row.state === "running" && typeof row.ms === "number") {
                tr.classList.add("laeuft");
                tickers.push({cell: time, ms: row.ms});
            }
            if (!marked && last && text(row.number) === text(last.number) &&
                text(row.time) === text(last.time)) {
                tr.classList.add("zuletzt");
                marked = true;
            }
            body.appendChild(tr);
        }
        table.parentNode.replaceChild(body, table);
        table = body;
    }

    // The finish times no competitor has been given yet, oldest first, in the race clock's
    // reading; the block is there only while one waits.
    function showOpen(open) {
        if (!openBox) {
            return;
        }
        var times = [];
        for (var i = 0; i < open.length; ++i) {
            if (open[i] && typeof open[i] === "object") {
                times.push(text(open[i].time));
            }
        }
        setText(openCount, String(times.length));
        var same = openList.children.length === times.length;
        for (var k = 0; same && k < times.length; ++k) {
            same = openList.children[k].textContent === times[k];
        }
        if (!same) {
            var list = document.createElement("ol");
            list.id = openList.id;
            list.className = openList.className;
            for (var j = 0; j < times.length; ++j) {
                var item = document.createElement("li");
                item.textContent = times[j];
                list.appendChild(item);
            }
            openList.parentNode.replaceChild(list, openList);
            openList = list;
        }
        openBox.hidden = times.length === 0;
    }

    function show(message) {
        snapshot = message;
        arrival = performance.now();
        var last = message.last || null;
        if (table) {
            showTable(Array.isArray(message.rows) ? message.rows : [], last);
        } else {
            tickers = [];
        }
        setText(lastNumber, last ? text(last.number) : "-");
        setText(lastTime, last ? text(last.time) : "");
        showOpen(Array.isArray(message.open) ? message.open : []);
        tick();
    }

    function setStatus(message) {
        setText(status, message);
        if (status) {
            status.hidden = !message;
        }
    }

    var socket = null;
    var retry = null;

    function scheduleRetry() {
        setStatus("Verbindung unterbrochen - neuer Versuch ...");
        if (retry === null) {
            // Spread out, so that a crowd of pages does not come back in one instant.
            retry = setTimeout(connect, 1000 + Math.random() * 1500);
        }
    }

    function connect() {
        retry = null;
        var own;
        try {
            own = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") +
                                location.host + "/live");
        } catch (e) {
            scheduleRetry();
            return;
        }
        socket = own;
        own.onmessage = function (event) {
            if (socket !== own) {
                return;
            }
            var message;
            try {
                message = JSON.parse(event.data);
            } catch (e) {
                return;
            }
            if (message && typeof message === "object") {
                setStatus("");
                show(message);
            }
        };
        own.onclose = function () {
            if (socket === own) {
                socket = null;
                scheduleRetry();
            }
        };
    }

    connect();
    setInterval(tick, 50);
})();
