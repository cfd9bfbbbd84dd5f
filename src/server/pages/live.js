// The live pages: the results table (/) and the big clock (/uhr). Every message of the web
// socket is a whole snapshot, so each one replaces what the page shows. Texts in it come from
// start lists, participant lists and protocol files and go in through textContent only.
//
// The table: the competitors on the course first (their times running), then the finished in
// the protocol's order, then the rest. With a participant list, Name, Verein and Klasse stand
// beside "Nr." (each where a rider has one) and "Rückstand" after "Zeit"; the chosen category
// ("Alle" or one, kept in the browser) shows only its riders with their places and gaps within
// it, "Alle" the protocol's places and the gaps to the overall leader.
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
    var eventName = document.getElementById("veranstaltung");
    var dateText = document.getElementById("datum");
    var choiceBox = document.getElementById("klassenwahl");
    var choice = document.getElementById("klasse");
    var lastName = document.getElementById("letzter-name");
    var lastPlace = document.getElementById("letzter-platz");
    var pageTitle = document.title;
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

    // The category chosen on this browser ("" for "Alle"); a browser that keeps nothing (a
    // private window) has "Alle" at every load.
    var storageKey = "racetimer-klasse";
    var chosen = "";
    try {
        chosen = text(window.localStorage.getItem(storageKey));
    } catch (e) {
        chosen = "";
    }

    function remember(category) {
        chosen = category;
        try {
            window.localStorage.setItem(storageKey, category);
        } catch (e) {
            // Not kept: this load still shows it.
        }
    }

    // The categories as the choice offers them; rebuilt only when the list changed.
    function showChoice(categories) {
        if (!choice) {
            return "";
        }
        var wanted = [""].concat(categories);
        var same = choice.options.length === wanted.length;
        for (var i = 0; same && i < wanted.length; ++i) {
            same = choice.options[i].value === wanted[i];
        }
        if (!same) {
            while (choice.firstChild) {
                choice.removeChild(choice.firstChild);
            }
            for (var k = 0; k < wanted.length; ++k) {
                var option = document.createElement("option");
                option.value = wanted[k];
                option.textContent = k === 0 ? "Alle" : wanted[k];
                choice.appendChild(option);
            }
        }
        // A remembered category this list does not have shows all; it stays remembered for
        // the list it belongs to.
        var shown = categories.indexOf(chosen) >= 0 ? chosen : "";
        choice.value = shown;
        choiceBox.hidden = categories.length === 0;
        return shown;
    }

    function gapText(ms, accuracy) {
        return typeof ms === "number" && ms > 0 ? "+" + formatTime(ms, accuracy) : "";
    }

    function any(rows, field) {
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i] && text(rows[i][field]) !== "") {
                return true;
            }
        }
        return false;
    }

    function showColumn(className, shown) {
        var header = document.querySelector("#protokoll thead th." + className);
        if (header) {
            header.hidden = !shown;
        }
    }

    // On the course first, then the finished, then the rest; each group in the protocol's order.
    function inShowingOrder(rows) {
        var groups = [[], [], []];
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i] || {};
            groups[row.state === "running" ? 0 : row.state === "finished" ? 1 : 2].push(row);
        }
        return groups[0].concat(groups[1], groups[2]);
    }

    function showTable(message, last) {
        var rows = Array.isArray(message.rows) ? message.rows : [];
        var categories = Array.isArray(message.categories) ? message.categories.map(text) : [];
        var category = showChoice(categories);
        var listed = categories.length > 0 || any(rows, "name") || any(rows, "club");
        var columns = {
            name: any(rows, "name"),
            verein: any(rows, "club"),
            // One category chosen: every row has it.
            klasse: categories.length > 0 && category === "",
            rueckstand: listed
        };
        for (var c in columns) {
            showColumn(c, columns[c]);
        }
        var whole = document.getElementById("protokoll");
        if (whole) {
            whole.classList.toggle("mit-namen", columns.name);
            document.body.classList.toggle("mit-namen", columns.name);
        }
        var accuracy = snapshot.accuracy;
        var body = document.createElement("tbody");
        var marked = false;
        tickers = [];
        rows = inShowingOrder(rows);
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i];
            if (category !== "" && text(row.category) !== category) {
                continue;
            }
            var tr = document.createElement("tr");
            if (category !== "") {
                cell(tr, "platz", row.categoryPlace > 0 ? String(row.categoryPlace) : "-");
            } else {
                cell(tr, "platz", row.place);
            }
            cell(tr, "nr", row.number);
            if (columns.name) {
                var name = cell(tr, "name", "");
                var person = document.createElement("span");
                person.className = "person";
                person.textContent = text(row.name);
                name.appendChild(person);
                // On a phone the club and the category go under the name (their columns are
                // left out there).
                var under = [];
                if (columns.verein && text(row.club) !== "") {
                    under.push(text(row.club));
                }
                if (columns.klasse && text(row.category) !== "") {
                    under.push(text(row.category));
                }
                if (under.length > 0) {
                    var extra = document.createElement("span");
                    extra.className = "unter";
                    extra.textContent = under.join(" \u00b7 ");
                    name.appendChild(extra);
                }
            }
            if (columns.verein) {
                cell(tr, "verein", row.club);
            }
            if (columns.klasse) {
                cell(tr, "klasse", row.category);
            }
            var time = cell(tr, "zeit", row.time);
            if (columns.rueckstand) {
                cell(tr, "rueckstand",
                     gapText(category !== "" ? row.gapMs : row.overallGapMs, accuracy));
            }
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

    // The event's name and the day head the page; without a name the page's own title.
    function showHeading(message) {
        var name = text(message.event);
        setText(eventName, name !== "" ? name : "Live-Ergebnisse");
        setText(dateText, text(message.date));
        var title = name !== "" ? name + " - " + pageTitle : pageTitle;
        if (document.title !== title) {
            document.title = title;
        }
    }

    // The big clock's last finisher: his name and his place, in his category when he has one.
    function showLast(last) {
        setText(lastNumber, last ? text(last.number) : "-");
        setText(lastTime, last ? text(last.time) : "");
        var name = last ? text(last.name) : "";
        setText(lastName, name);
        if (lastName) {
            lastName.hidden = name === "";
        }
        var place = "";
        if (last && text(last.category) !== "" && last.categoryPlace > 0) {
            place = "Platz " + last.categoryPlace + " (" + text(last.category) + ")";
        } else if (last && /^[0-9]+$/.test(text(last.place))) {
            place = "Platz " + text(last.place);
        }
        setText(lastPlace, place);
        if (lastPlace) {
            lastPlace.hidden = place === "";
        }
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
        render();
    }

    // What the page shows of the snapshot; again when another category is chosen.
    function render() {
        var message = snapshot;
        var last = message.last || null;
        if (table) {
            showTable(message, last);
            showHeading(message);
        } else {
            tickers = [];
        }
        showLast(last);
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

    if (choice) {
        choice.addEventListener("change", function () {
            remember(choice.value);
            if (snapshot) {
                render();
            }
        });
    }

    connect();
    setInterval(tick, 50);
})();
