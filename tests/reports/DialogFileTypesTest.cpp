/*
 * Checks how the file dialogs' filter strings are built and split, and how the chosen filter's
 * index becomes a file type. A filter string alternates names and patterns between bars. The index
 * counts from 1 in the order in which saveDialogFilter lists its entries, so that order and
 * saveFileTypeForIndex have to change together.
 */
#include "reports/DialogFileTypes.h"

#include <gtest/gtest.h>

TEST(DialogFileTypes, FilterIndexChoosesWhatIsWritten) {
    struct Case {
        int index;
        SaveFileType type;
    };
    // Indexes outside 1 to 4, zero and negative ones included, fall back to text.
    const Case cases[] = {
        {1, SaveFileType::Csv},   {2, SaveFileType::Word}, {3, SaveFileType::Html},
        {4, SaveFileType::Text},  {0, SaveFileType::Text}, {5, SaveFileType::Text},
        {-1, SaveFileType::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveFileTypeForIndex(c.index), c.type) << c.index;
}

TEST(DialogFileTypes, saveDialogFilter) {
    const std::string filter = saveDialogFilter("MS Excel", "MS Word", "Webseite", "Textdatei");
    EXPECT_EQ(filter, "MS Excel (*.csv)|*.csv|MS Word (*.doc)|*.doc|Webseite (*.html)|*.html|"
                      "Textdatei (*.txt)|*.txt");
    EXPECT_EQ(dialogNameFilters(filter),
              (std::vector<std::string>{"MS Excel (*.csv)", "MS Word (*.doc)", "Webseite (*.html)",
                                        "Textdatei (*.txt)"}));
    // An empty name from the file-type registry still gives its entry.
    EXPECT_EQ(saveDialogFilter("", "W", "H", "T").substr(0, 16), " (*.csv)|*.csv|W");
}

TEST(DialogFileTypes, dialogNameFilters) {
    EXPECT_EQ(dialogNameFilters(kOpenDialogFilter), std::vector<std::string>{"Text file (*.txt)"});
    EXPECT_EQ(dialogNameFilters(kStartListDialogFilter),
              (std::vector<std::string>{"Text file (*.txt)", "Teilnehmerliste (*.csv)"}));
    // A name without a pattern after it, here "B", is dropped.
    EXPECT_EQ(dialogNameFilters("A (*.a)|*.a|B"), std::vector<std::string>{"A (*.a)"});
    EXPECT_TRUE(dialogNameFilters("").empty());
}
