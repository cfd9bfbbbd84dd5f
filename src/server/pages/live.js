// The live pages: the results table (/), the big clock (/uhr) and the start's countdown
// (/start). Every message of the web socket is a whole snapshot, so each one replaces what the
// page shows, or on /start the answer to one of the page's clock requests. Texts in it come from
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
    var countdown = document.getElementById("countdown");
    if ((!clock && !countdown) || !location.host) {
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

    // The element's children, one made for each key, anew only when the keys changed: a list
    // that stays as it was keeps its selection and is not laid out again.
    function showChildren(parent, keys, keyOf, make) {
        var same = parent.children.length === keys.length;
        for (var i = 0; same && i < keys.length; ++i) {
            same = keyOf(parent.children[i]) === keys[i];
        }
        if (same) {
            return;
        }
        while (parent.firstChild) {
            parent.removeChild(parent.firstChild);
        }
        for (var k = 0; k < keys.length; ++k) {
            parent.appendChild(make(keys[k], k));
        }
    }

    function textOf(element) {
        return element.textContent;
    }

    function listItem(value) {
        var item = document.createElement("li");
        item.textContent = value;
        return item;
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
        if (countdown) {
            startPage.tick();
        }
        for (var i = 0; i < tickers.length; ++i) {
            setText(tickers[i].cell, formatTime(tickers[i].ms + since, accuracy));
        }
    }

    // ---- The start's countdown (/start) ----
    //
    // The page follows the program's clock: it sends {"sync": its performance.now()} and the
    // server answers at once with that and its clock in \u00b5s. The exchange's midpoint on the
    // page's clock is taken for the server's reading, right within half the round trip (plus the
    // page clock's step). Of the last exchanges the one with the least uncertainty counts, which
    // grows with its age by what two crystal clocks may drift apart. The planned starts come in
    // the snapshot on the server's clock (atMs), so the countdown and the beeps stand on the
    // estimate, the beeps scheduled in the audio clock, not by timers.
    var pageClock = (function () {
        var kept = 16;
        var drift = 50e-6; // two crystal clocks apart, at most
        var samples = [];
        var asked = [];
        // The smallest step performance.now() makes here (browsers coarsen it).
        var step = (function () {
            var least = Infinity;
            var last = performance.now();
            for (var i = 0; i < 20000 && least > 0.001; ++i) {
                var t = performance.now();
                if (t > last) {
                    least = Math.min(least, t - last);
                    last = t;
                }
            }
            return isFinite(least) ? Math.max(least, 0.005) : 1;
        })();

        function uncertaintyOf(sample, now) {
            return sample.half + Math.max(0, now - sample.at) * drift;
        }

        function best(now) {
            var chosen = null;
            for (var i = 0; i < samples.length; ++i) {
                if (!chosen || uncertaintyOf(samples[i], now) < uncertaintyOf(chosen, now)) {
                    chosen = samples[i];
                }
            }
            return chosen;
        }

        return {
            request: function () {
                var t = performance.now();
                asked.push(t);
                if (asked.length > kept) {
                    asked.shift();
                }
                return JSON.stringify({sync: t});
            },
            // An answer that came at the page's time arrived.
            answer: function (message, arrived) {
                var sent = Number(message.sync);
                var at = asked.indexOf(sent);
                var us = Number(message.us);
                if (at < 0 || !isFinite(us) || arrived < sent) {
                    return;
                }
                asked.splice(at, 1);
                var sample = {
                    offset: us / 1000 - (sent + arrived) / 2,
                    half: (arrived - sent) / 2 + step,
                    at: arrived
                };
                var current = best(arrived);
                // Beyond what both allow: the server's clock is another one now (a restart, another
                // computer); the old exchanges no longer count.
                if (current && Math.abs(current.offset - sample.offset) >
                                   uncertaintyOf(current, arrived) + sample.half) {
                    samples = [];
                }
                samples.push(sample);
                if (samples.length > kept) {
                    samples.shift();
                }
            },
            reset: function () {
                samples = [];
                asked = [];
            },
            // The server's clock now in ms, and how far off it may be; null before an answer.
            estimate: function () {
                var now = performance.now();
                var chosen = best(now);
                return chosen ? {serverMs: now + chosen.offset, offset: chosen.offset,
                                 uncertainty: uncertaintyOf(chosen, now)} : null;
            }
        };
    })();

    var startPage = (function () {
        var clockText = document.getElementById("start-uhr");
        var soundButton = document.getElementById("ton");
        var numberText = document.getElementById("start-nr");
        var nameText = document.getElementById("start-name");
        var plannedText = document.getElementById("start-plan");
        var following = document.getElementById("start-folgende");
        var upcoming = [];
        var audio = null;
        var scheduled = []; // {serverMs, long, audioTime, node}
        var scheduledKey = "";
        // Held at 0 this long after the start before the next rider shows.
        var hold = 1500;
        // Beeps are scheduled this far ahead, so that each is placed by a fresh estimate.
        var horizon = 11000;

        if (countdown) {
            try {
                var Context = window.AudioContext || window.webkitAudioContext;
                audio = Context ? new Context() : null;
            } catch (e) {
                audio = null;
            }
        }

        function showSoundButton() {
            if (soundButton) {
                soundButton.hidden = !audio || audio.state === "running";
            }
        }
        if (soundButton) {
            soundButton.addEventListener("click", function () {
                if (audio) {
                    audio.resume().then(showSoundButton, showSoundButton);
                }
            });
        }
        if (audio) {
            audio.onstatechange = showSoundButton;
        }
        showSoundButton();

        function countdownText(ms) {
            if (ms <= 0) {
                return "0";
            }
            if (ms <= 10000) {
                return (Math.ceil(ms / 100) / 10).toFixed(1).replace(".", ",");
            }
            var s = Math.ceil(ms / 1000);
            if (s < 60) {
                return String(s);
            }
            var m = Math.floor(s / 60);
            return m + ":" + twoDigits(s % 60);
        }

        function riderText(rider) {
            var name = text(rider.name);
            return "Nr. " + text(rider.number) + (name !== "" ? " " + name : "") + " \u00b7 " +
                   text(rider.planned);
        }

        // The page's clock at a moment of the server's, in the audio clock's seconds.
        function audioTimeOf(serverMs, offset) {
            var stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
            var contextTime = audio.currentTime;
            var pageTime = performance.now();
            if (stamp && stamp.performanceTime > 0) {
                contextTime = stamp.contextTime;
                pageTime = stamp.performanceTime;
            }
            return contextTime + (serverMs - offset - pageTime) / 1000;
        }

        function beep(at, long) {
            var tone = audio.createOscillator();
            var gain = audio.createGain();
            var length = long ? 0.6 : 0.12;
            tone.frequency.value = long ? 1320 : 880;
            gain.gain.setValueAtTime(0, 0);
            gain.gain.setValueAtTime(0.6, at);
            gain.gain.setValueAtTime(0, at + length);
            tone.connect(gain);
            gain.connect(audio.destination);
            tone.start(at);
            tone.stop(at + length);
            return tone;
        }

        // Short at 10 s and at 5, 4, 3, 2, 1, long at 0; those still to come within the horizon.
        function beepsDue(estimate) {
            var due = [];
            for (var i = 0; i < upcoming.length; ++i) {
                var at = Number(upcoming[i].atMs);
                var marks = [10000, 5000, 4000, 3000, 2000, 1000, 0];
                for (var k = 0; k < marks.length; ++k) {
                    var when = at - marks[k];
                    if (when > estimate.serverMs + 20 && when < estimate.serverMs + horizon) {
                        due.push({serverMs: when, long: marks[k] === 0});
                    }
                }
            }
            return due;
        }

        function schedule(estimate) {
            if (!audio || audio.state !== "running") {
                return;
            }
            var due = estimate ? beepsDue(estimate) : [];
            var key = JSON.stringify(due);
            // Placed again when the beeps or the estimate moved by more than a quarter ms.
            var moved = scheduled.length > 0 && estimate &&
                        Math.abs(audioTimeOf(scheduled[0].serverMs, estimate.offset) -
                                 scheduled[0].audioTime) > 0.00025;
            if (key === scheduledKey && !moved) {
                return;
            }
            for (var i = 0; i < scheduled.length; ++i) {
                try {
                    scheduled[i].node.stop(0);
                } catch (e) {
                    // Already over.
                }
            }
            scheduled = [];
            scheduledKey = key;
            for (var k = 0; k < due.length; ++k) {
                var at = audioTimeOf(due[k].serverMs, estimate.offset);
                scheduled.push({serverMs: due[k].serverMs, long: due[k].long, audioTime: at,
                                node: beep(at, due[k].long)});
            }
        }

        function show(message) {
            var schedule = message.schedule && typeof message.schedule === "object"
                               ? message.schedule : {};
            upcoming = Array.isArray(schedule.upcoming) ? schedule.upcoming.filter(function (u) {
                return u && typeof u === "object" && isFinite(Number(u.atMs));
            }) : [];
        }

        function tick() {
            var estimate = pageClock.estimate();
            if (estimate) {
                setText(clockText, "Uhr \u00b1" +
                        (Math.ceil(estimate.uncertainty * 10) / 10).toFixed(1).replace(".", ",") +
                        " ms");
            } else {
                setText(clockText, "Uhr wird abgeglichen");
            }
            var next = 0;
            while (estimate && next < upcoming.length &&
                   Number(upcoming[next].atMs) <= estimate.serverMs - hold) {
                ++next;
            }
            var rider = upcoming[next];
            setText(numberText, rider ? text(rider.number) : "-");
            setText(nameText, rider ? text(rider.name) : "");
            setText(plannedText, rider ? text(rider.planned) : "Kein Start geplant");
            var left = rider && estimate ? Number(rider.atMs) - estimate.serverMs : null;
            setText(countdown, left === null ? "-" : countdownText(left));
            countdown.classList.toggle("bald", left !== null && left <= 10000);
            showChildren(following, upcoming.slice(next + 1, next + 3).map(riderText), textOf,
                         listItem);
            schedule(estimate);
        }

        // What the page has scheduled and estimated, for a look from outside (read only).
        window.startseite = Object.freeze({
            estimate: function () {
                return pageClock.estimate();
            },
            beeps: function () {
                return scheduled.map(function (b) {
                    return {serverMs: b.serverMs, long: b.long, audioTime: b.audioTime};
                });
            },
            audio: function () {
                return audio ? audio.state : "none";
            },
            audioNow: function () {
                return audio ? audio.currentTime : null;
            }
        });

        return {show: show, tick: tick};
    })();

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
        showChildren(choice, [""].concat(categories), function (option) {
            return option.value;
        }, function (category, k) {
            var option = document.createElement("option");
            option.value = category;
            option.textContent = k === 0 ? "Alle" : category;
            return option;
        });
        // A remembered category this list does not have shows all; it stays remembered for
        // the list it belongs to.
        var shown = categories.indexOf(chosen) >= 0 ? chosen : "";
        choice.value = shown;
        choiceBox.hidden = categories.length === 0;
        return shown;
    }

    // A departure against the plan: "\u22122,0 s", "+0,3 s".
    function offsetText(ms) {
        var t = Number(ms) || 0;
        return (t < 0 ? "\u2212" : "+") + (Math.abs(t) / 1000).toFixed(1).replace(".", ",") + " s";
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
            var start = cell(tr, "split", row.split);
            // Not yet started: his planned start stands where his start will.
            if (row.state === "waiting" && text(row.split) === "" && text(row.planned) !== "") {
                start.textContent = text(row.planned);
                start.classList.add("geplant");
            }
            if (row.departure && row.departure.early === true) {
                var early = document.createElement("span");
                early.className = "fruehstart";
                early.textContent = "Fr\u00fchstart " + offsetText(row.departure.offsetMs);
                start.appendChild(early);
            }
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
        showChildren(openList, times, textOf, listItem);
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
        if (countdown) {
            startPage.show(message);
        }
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
            var arrived = performance.now();
            if (socket !== own) {
                return;
            }
            var message;
            try {
                message = JSON.parse(event.data);
            } catch (e) {
                return;
            }
            if (message && typeof message === "object" && "probe" in message) {
                // The server's clock probe (a benchmark's server sends one, the program's never):
                // the estimate of this moment, at once.
                var estimate = pageClock.estimate();
                if (estimate) {
                    own.send(JSON.stringify({probe: message.probe, est: estimate.serverMs,
                                             unc: estimate.uncertainty}));
                }
            } else if (message && typeof message === "object" && "sync" in message) {
                pageClock.answer(message, arrived);
            } else if (message && typeof message === "object") {
                setStatus("");
                show(message);
            }
        };
        own.onclose = function () {
            if (socket === own) {
                socket = null;
                clearInterval(syncing);
                scheduleRetry();
            }
        };
        // The start page's clock requests: a few at first, then one a second (the server takes
        // a burst of 8 and 2 a second).
        if (countdown) {
            var syncing = null;
            own.onopen = function () {
                pageClock.reset();
                var first = 0;
                var ask = function () {
                    if (socket === own && own.readyState === WebSocket.OPEN) {
                        own.send(pageClock.request());
                    }
                };
                syncing = setInterval(function () {
                    ask();
                    if (++first === 5) {
                        clearInterval(syncing);
                        syncing = setInterval(ask, 1000);
                    }
                }, 100);
            };
        }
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
