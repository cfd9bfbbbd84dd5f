/*
 * Links the save dialog's filter list to the program's file types. The order of names in
 * saveDialogFilter has to match the cases in saveFileTypeForIndex, since only the position
 * connects them.
 */
#include "reports/DialogFileTypes.h"

SaveFileType saveFileTypeForIndex(int filterIndex) {
    switch (filterIndex) {
    case 1:
        return SaveFileType::Csv;
    case 2:
        return SaveFileType::Word;
    case 3:
        return SaveFileType::Html;
    default:
        return SaveFileType::Text;
    }
}

std::string saveDialogFilter(const std::string& csvName, const std::string& wordName,
                             const std::string& htmlName, const std::string& textName) {
    return csvName + " (*.csv)|*.csv|" + wordName + " (*.doc)|*.doc|" + htmlName +
           " (*.html)|*.html|" + textName + " (*.txt)|*.txt";
}

std::vector<std::string> dialogNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::string> names;
    // Steps over the patterns. "A|*.a|B" splits into three parts and gives only "A", because no
    // pattern follows B.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        names.push_back(parts[i]);
    return names;
}
