#!/usr/bin/env python3
"""Late-bound office automation served by LibreOffice through UNO.

racetimer sends one JSON request per line on standard input and reads one JSON answer per line on
standard output. The objects it asks for by program identifier are emulated: "Word.Basic" in
Writer and "Excel.Application" in Calc, each with the few commands racetimer sends. Handles
stand for the objects the program holds; member names are matched without regard to case, as
late binding does.

Answers: {"ok": true, "value": V} or {"ok": false, "error": "German message"}; V is null, a
Boolean, an integer, a text or {"object": handle}. A failure because LibreOffice or a part of it
is not installed also carries "missing": true. An answer that started an office also carries
"officePid", the id of its process group.
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
    from com.sun.star.lang import DisposedException

    UNO_ERROR = None
except ImportError as error:  # the program still runs; every request then fails
    UNO_ERROR = str(error)


class BridgeError(Exception):
    """A failure with a message for the operator."""


class MissingError(BridgeError):
    """LibreOffice, or a part of it that racetimer needs, is not installed."""


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def describe(error):
    """The message of a failed call, without LibreOffice's source locations."""
    if UNO_ERROR is None and isinstance(error, DisposedException):
        return "Das Dokument oder LibreOffice wurde geschlossen"
    message = getattr(error, "Message", None) or str(error)
    message = message.split(" at ./")[0].strip()
    kind = type(error).__name__.rsplit(".", 1)[-1]
    text = "LibreOffice meldet " + kind
    return text + ": " + message if message else text


def windows_of(soffice):
    """Which parts of the office can show windows. The no-GUI packages bring no VCL window
    plug-in, and no-GUI Calc and Writer no dialog library (libscui, libswui); Debian keeps a
    core with windows when only Calc and Writer are replaced by their no-GUI packages, and such
    a Calc brings the office down when it shows a sheet."""
    program = shutil.which(soffice)
    if program is None:
        # Starting it reports what is missing.
        return {"office": True, "calc": True, "writer": True}
    folder = os.path.dirname(os.path.realpath(program))

    def has(pattern):
        return bool(glob.glob(os.path.join(folder, pattern)))

    return {"office": has("libvclplug_*"), "calc": has("libscui*"), "writer": has("libswui*")}


class Office:
    """The soffice process reached through a named pipe; started when asked to create."""

    def __init__(self, options):
        self.options = options
        # An office without windows (asked for, or from the no-GUI packages) gets its documents
        # hidden: a visible spreadsheet brings such an office down.
        windows = windows_of(options.soffice)
        self.headless = options.headless or not windows["office"]
        self.calc_windows = not self.headless and windows["calc"]
        self.writer_windows = not self.headless and windows["writer"]
        self.context = None
        self.desktop = None
        self.process = None
        self.newly_started = None

    def url(self):
        return "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.options.pipe

    def _resolve(self):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        return resolver.resolve(self.url())

    def _alive(self):
        if self.desktop is None:
            return False
        try:
            self.desktop.getCurrentComponent()
            return True
        except Exception:  # the office went away: connect anew
            self.context = self.desktop = None
            return False

    def _attach(self, context):
        self.context = context
        self.desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)

    def connect(self, start):
        if self._alive():
            return
        try:
            self._attach(self._resolve())
            return
        except NoConnectException:
            if not start:
                raise BridgeError("LibreOffice l\u00e4uft nicht")
        self._start()

    def _start(self):
        o = self.options
        command = [o.soffice, "--nologo", "--norestore", "--nodefault",
                   "--accept=" + self.url()[len("uno:"):]]
        if self.headless:
            command.append("--headless")
        if o.profile:
            command.append("-env:UserInstallation=" + uno.systemPathToFileUrl(
                os.path.abspath(o.profile)))
        try:
            # A session of its own: the office outlives this bridge and the program, as the
            # operator's spreadsheet stays open.
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        except OSError:
            raise MissingError("LibreOffice ist nicht installiert")
        self.process = process
        self.newly_started = process.pid
        # A headless office that waits on a dialog it cannot show never opens its pipe.
        deadline = time.monotonic() + o.connect_timeout
        while True:
            try:
                self._attach(self._resolve())
                return
            except NoConnectException:
                pass
            code = process.poll()
            # Exit code 0: the arguments went to an office that already ran; it opens the pipe.
            if code not in (None, 0):
                raise BridgeError("LibreOffice konnte nicht gestartet werden (Exit-Code %d)" % code)
            if time.monotonic() >= deadline:
                raise BridgeError("LibreOffice antwortet nicht")
            time.sleep(0.05)

    def load(self, url, hidden):
        properties = (prop("Hidden", hidden or self.headless),)
        document = self.desktop.loadComponentFromURL(url, "_blank", 0, properties)
        if document is None:
            raise BridgeError("LibreOffice kann das Dokument nicht \u00f6ffnen")
        return document

    def dispatch(self, frame, command, properties):
        helper = self.context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.DispatchHelper", self.context)
        helper.executeDispatch(frame, command, "", 0, properties)

    def has_documents(self):
        return self.desktop.getComponents().createEnumeration().hasMoreElements()

    def terminate(self):
        if not self._alive():
            return
        try:
            self.desktop.terminate()
        except Exception:  # the office is going away; that is what was asked
            pass
        self.context = self.desktop = None
        # Done only when the office has gone, so that nothing finds it running any more.
        deadline = time.monotonic() + self.options.connect_timeout
        if self.process is not None and self.process.poll() is None:
            try:
                self.process.wait(max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
            return
        while time.monotonic() < deadline:
            try:
                self._resolve()
            except NoConnectException:
                return
            time.sleep(0.05)


class Dispatchable:
    """Members by name: m_<name> methods, get_<name> and set_<name> properties (lower case)."""

    def invoke(self, kind, name, args, named):
        key = name.lower()
        if kind == "call":
            member = getattr(self, "m_" + key, None)
            if member is None and not named:
                member = getattr(self, "get_" + key, None)
        elif kind == "get":
            member = getattr(self, "get_" + key, None)
            if member is None and not named:
                member = getattr(self, "m_" + key, None)
        else:
            member = getattr(self, "set_" + key, None)
        if member is None:
            raise BridgeError("Unbekannter Name: " + name)
        keywords = {}
        for parameter, value in named:
            keywords[parameter.lower()] = value
        try:
            return member(*args, **keywords)
        except TypeError as error:
            if "argument" in str(error):
                raise BridgeError("Falsche Parameter f\u00fcr " + name)
            raise


class WordBasic(Dispatchable):
    """The WordBasic commands racetimer sends, in Writer."""

    def __init__(self, office, cwd):
        self.office = office
        self.cwd = cwd
        self.window_state = None
        self.documents = []

    def _document(self):
        if not self.documents:
            raise BridgeError("Kein Dokument ge\u00f6ffnet")
        return self.documents[-1]

    def _path(self, name):
        return os.path.abspath(os.path.join(self.cwd, os.path.expanduser(str(name))))

    def _apply_window_state(self):
        if not self.documents or self.window_state is None or not self.office.writer_windows:
            return
        window = self._document().getCurrentController().getFrame().getContainerWindow()
        try:
            if self.window_state == "max":
                window.IsMaximized = True
            else:
                window.IsMinimized = True
        except AttributeError:  # a window without these states stays as it is
            pass

    def m_appmaximize(self):
        self.window_state = "max"
        self._apply_window_state()

    def m_appminimize(self):
        self.window_state = "min"
        self._apply_window_state()

    def m_fileopen(self, name):
        path = self._path(name)
        if not os.path.isfile(path):
            raise BridgeError("Datei nicht gefunden: " + path)
        # A Writer without windows works on the document unseen; the file is written all the same.
        self.documents.append(self.office.load(uno.systemPathToFileUrl(path),
                                               not self.office.writer_windows))
        self._apply_window_state()

    def m_filenew(self):
        # An empty text document: the save as a Word document works without a template.
        self.documents.append(self.office.load("private:factory/swriter",
                                               not self.office.writer_windows))
        self._apply_window_state()

    def m_insert(self, text):
        cursor = self._document().getCurrentController().getViewCursor()
        # A paragraph mark is CR here; LF would only break the line inside one paragraph.
        cursor.getText().insertString(cursor, str(text).replace("\r\n", "\r"), False)

    def m_lineup(self, count=1, select=0):
        cursor = self._document().getCurrentController().getViewCursor()
        # goUp over more lines than there are fails as a whole, so go line by line.
        for _ in range(max(0, int(count))):
            if not cursor.goUp(1, bool(select)):
                break

    def m_texttotable(self, convertfrom=1, numcolumns=None, numrows=None):
        # How many columns the table gets is up to the text: one per delimited field.
        delimiters = {1: "\t", 2: ","}
        if convertfrom not in delimiters:
            raise BridgeError("TextToTable: ConvertFrom %s wird nicht unterst\u00fctzt" % convertfrom)
        document = self._document()
        before = document.getTextTables().getCount()
        frame = document.getCurrentController().getFrame()
        self.office.dispatch(frame, ".uno:ConvertTextToTable",
                             (prop("Delimiter", delimiters[convertfrom]),))
        if document.getTextTables().getCount() == before:
            raise BridgeError("Der markierte Text wurde nicht in eine Tabelle umgewandelt")

    def m_filesaveas(self, name):
        url = uno.systemPathToFileUrl(self._path(name))
        self._document().storeAsURL(url, (prop("FilterName", "MS Word 97"),
                                          prop("Overwrite", True)))

    def m_appclose(self):
        for document in self.documents:
            try:
                document.close(True)
            except DisposedException:  # closed by the operator already
                pass
        self.documents = []
        # Documents the operator still has open, a spreadsheet for one, keep the office.
        if not self.office.has_documents():
            self.office.terminate()


class ExcelApplication(Dispatchable):
    """The spreadsheet application object racetimer fills, in Calc."""

    def __init__(self, office):
        self.office = office
        self.visible = False
        self.active = None

    def workbook(self):
        if self.active is None:
            raise BridgeError("Keine Arbeitsmappe ge\u00f6ffnet")
        return self.active

    def sheet(self):
        return self.workbook().getCurrentController().getActiveSheet()

    def get_visible(self):
        return self.visible

    def set_visible(self, value):
        self.visible = bool(value)
        if self.active is not None and self.office.calc_windows:
            frame = self.active.getCurrentController().getFrame()
            frame.getContainerWindow().setVisible(self.visible)

    def get_workbooks(self):
        return Workbooks(self)

    def set_cells(self, value, row, column):
        row, column = int(row), int(column)
        sheet = self.sheet()
        if not (1 <= row <= sheet.getRows().getCount()
                and 1 <= column <= sheet.getColumns().getCount()):
            raise BridgeError("Zelle (%d, %d) liegt au\u00dferhalb der Tabelle" % (row, column))
        cell = sheet.getCellByPosition(column - 1, row - 1)
        if isinstance(value, bool) or isinstance(value, int):
            cell.setValue(int(value))
        else:
            # Texts stay texts: "1" and "58,91" are not turned into numbers.
            cell.setString("" if value is None else str(value))

    def get_cells(self):
        sheet = self.sheet()
        whole = sheet.getCellRangeByPosition(0, 0, sheet.getColumns().getCount() - 1,
                                             sheet.getRows().getCount() - 1)
        return Range(self, whole)

    def get_selection(self):
        return Range(self, self.workbook().getCurrentController().getSelection())


class Workbooks(Dispatchable):
    def __init__(self, application):
        self.application = application

    def m_add(self):
        document = self.application.office.load("private:factory/scalc",
                                                 not self.application.visible)
        self.application.active = document
        return Workbook(document)


class Workbook(Dispatchable):
    def __init__(self, document):
        self.document = document


class Range(Dispatchable):
    def __init__(self, application, cells):
        self.application = application
        self.cells = cells

    def m_select(self):
        self.application.workbook().getCurrentController().select(self.cells)
        return True

    def get_columns(self):
        if not hasattr(self.cells, "getColumns"):
            raise BridgeError("Die Auswahl hat keine Spalten")
        return Columns(self.cells.getColumns())


class Columns(Dispatchable):
    def __init__(self, columns):
        self.columns = columns

    def m_autofit(self):
        self.columns.OptimalWidth = True
        return True


class Bridge:
    def __init__(self, options):
        self.options = options
        self.office = Office(options)
        self.objects = {}
        self.next_handle = 1

    def handle_of(self, obj):
        handle = self.next_handle
        self.next_handle += 1
        self.objects[handle] = obj
        return handle

    def encode(self, value):
        if isinstance(value, Dispatchable):
            return {"object": self.handle_of(value)}
        if value is None or isinstance(value, (bool, int, str, dict, list)):
            return value
        return None

    def decode(self, value):
        if isinstance(value, dict) and "object" in value:
            return self.object(value["object"])
        return value

    def object(self, handle):
        try:
            return self.objects[handle]
        except KeyError:
            raise BridgeError("Das Objekt wurde schon freigegeben")

    def make(self, prog_id, start, cwd):
        if prog_id.lower() == "word.basic":
            obj = WordBasic(self.office, cwd)
        elif prog_id.lower() == "excel.application":
            # The operator fills in a spreadsheet he sees; only tests ask for a hidden one.
            if not self.office.calc_windows and not self.options.headless:
                raise MissingError("LibreOffice Calc ist nur ohne Bedienoberfl\u00e4che installiert "
                                   "und kann keine Tabelle zeigen")
            obj = ExcelApplication(self.office)
        else:
            raise BridgeError("Unbekanntes Automatisierungsobjekt: " + prog_id)
        self.office.connect(start)
        return obj

    def serve(self, request):
        op = request.get("op")
        cwd = request.get("cwd") or os.getcwd()
        if op == "release":
            self.objects.pop(request.get("object"), None)
            return None
        if op == "closeOffice":
            self.office.terminate()
            return None
        if UNO_ERROR is not None:
            raise MissingError("LibreOffice ist nicht installiert (python3-uno fehlt)")
        if op in ("create", "getActive"):
            return self.make(request["progId"], op == "create", cwd)
        if op in ("call", "get", "set"):
            obj = self.object(request.get("object"))
            if isinstance(obj, WordBasic):
                obj.cwd = cwd
            args = [self.decode(a) for a in request.get("args", [])]
            named = [(n, self.decode(v)) for n, v in request.get("named", [])]
            if op == "set":
                args = [self.decode(request.get("value"))] + args
            return obj.invoke(op, request.get("name", ""), args, named)
        if op == "inspect":
            self.office.connect(False)
            return inspect(self.office)
        raise BridgeError("Unbekannte Anfrage: %s" % op)


def window_visible(document):
    try:
        return bool(document.getCurrentController().getFrame().getContainerWindow().isVisible())
    except Exception:  # a document without a window of its own
        return False


def inspect(office):
    """What the open documents hold; for tests that read the office's state back."""
    documents = []
    enumeration = office.desktop.getComponents().createEnumeration()
    while enumeration.hasMoreElements():
        document = enumeration.nextElement()
        entry = {"url": document.getURL(), "modified": document.isModified(),
                 "visible": window_visible(document)}
        if document.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            sheet = document.getCurrentController().getActiveSheet()
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            end = cursor.getRangeAddress()
            entry["kind"] = "spreadsheet"
            entry["cells"] = [[sheet.getCellByPosition(c, r).getString()
                               for c in range(end.EndColumn + 1)]
                              for r in range(end.EndRow + 1)]
            entry["types"] = [[sheet.getCellByPosition(c, r).getType().value
                               for c in range(end.EndColumn + 1)]
                              for r in range(end.EndRow + 1)]
            columns = sheet.getColumns()
            entry["optimalWidth"] = [columns.getByIndex(c).OptimalWidth
                                     for c in range(end.EndColumn + 1)]
        elif document.supportsService("com.sun.star.text.TextDocument"):
            entry["kind"] = "text"
            entry["tables"] = document.getTextTables().getCount()
        else:
            entry["kind"] = "other"
        documents.append(entry)
    return {"documents": documents}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--soffice", default="soffice")
    parser.add_argument("--pipe", required=True)
    parser.add_argument("--profile", default="")
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--connect-timeout", type=float, default=30.0)
    options = parser.parse_args()

    bridge = Bridge(options)
    sys.stdin.reconfigure(encoding="utf-8")
    for line in sys.stdin:
        if not line.strip():
            continue
        bridge.office.newly_started = None
        try:
            answer = {"ok": True, "value": bridge.encode(bridge.serve(json.loads(line)))}
        except BridgeError as error:
            answer = {"ok": False, "error": str(error)}
            if isinstance(error, MissingError):
                answer["missing"] = True
        except Exception as error:  # the office's own failures go back as the call's error
            answer = {"ok": False, "error": describe(error)}
        if bridge.office.newly_started is not None:
            answer["officePid"] = bridge.office.newly_started
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
