#pragma once

#include <string>
#include <vector>

// What the save dialog's chosen file type writes.
enum class SaveFileType {
    Csv,  // saveCsvFile
    Word, // exportToWord, save-and-close mode
    Html, // writeHtmlReport
    Text, // saveProtocolFile
};

inline constexpr const char* kSaveDialogDefaultExt = ".csv";
// The open dialog of the protocol.
inline constexpr const char* kOpenDialogFilter = "Text file (*.txt)|*.txt";
// The start-list button's open dialog: a plain start list, or a participant list.
inline constexpr const char* kStartListDialogFilter =
    "Text file (*.txt)|*.txt|Teilnehmerliste (*.csv)|*.csv";
inline constexpr const char* kOpenDialogDefaultExt = ".txt";

// The 1-based filter index of the save dialog; any index outside 1 to 3 writes the text file.
SaveFileType saveFileTypeForIndex(int filterIndex);

// The save dialog's file-type list in the "name|pattern|name|pattern" form, in the order CSV,
// Word document, web page, text.
std::string saveDialogFilter(const std::string& csvName, const std::string& wordName,
                             const std::string& htmlName, const std::string& textName);

// The entries of such a list as a Qt file dialog names them ("name (*.ext)"), in list order; a
// pattern without its name is dropped.
std::vector<std::string> dialogNameFilters(const std::string& filter);
