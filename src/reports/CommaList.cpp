/*
 * Turns a list of fields into one comma-separated line and back. Encoding quotes a field only when
 * its bytes would otherwise be taken for a separator, a quote or padding. Decoding is a single
 * left-to-right scan with one position p, which also copes with hand-written spacing.
 */
#include "reports/CommaList.h"

#include <algorithm>

namespace {
bool isBlank(char c) {
    // Without the cast, bytes above 127 could be negative where char is signed.
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

bool needsQuotes(const std::string& field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == ' ' || static_cast<unsigned char>(c) < 32)
            return true;
    return false;
}
} // namespace

std::string encodeCommaList(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line.push_back(',');
        const std::string& field = fields[i];
        if (!needsQuotes(field)) {
            line += field;
            continue;
        }
        line.push_back('"');
        for (char c : field) {
            if (c == '"')
                line.push_back('"');
            line.push_back(c);
        }
        line.push_back('"');
    }
    return line;
}

std::vector<std::string> decodeCommaList(std::string_view line, std::size_t maxFields) {
    line = line.substr(0, line.find('\0'));
    const std::size_t n = line.size();
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(line[p]))
            ++p;
    };

    std::vector<std::string> fields;
    skipBlanks();
    while (p < n && fields.size() < maxFields) {
        std::string field;
        if (line[p] == '"') {
            ++p;
            while (p < n) {
                // A missing closing quote counts as one at n, so the rest of the line becomes the
                // field. p is then n + 1, which the clamp after the loop brings back to n.
                const std::size_t quote = std::min(line.find('"', p), n);
                field.append(line.substr(p, quote - p));
                p = quote + 1;
                if (quote == n || p == n || line[p] != '"')
                    break;
                // A doubled quote stands for one.
                field.push_back('"');
                ++p;
            }
            p = std::min(p, n);
        } else {
            const std::size_t start = p;
            while (p < n && line[p] != ',' && !isBlank(line[p]))
                ++p;
            field.assign(line.substr(start, p - start));
        }
        fields.push_back(std::move(field));
        skipBlanks();
        if (p < n && line[p] == ',') {
            // "a," gives "a" and an empty field, while "a, " gives only "a" because the comma is
            // not the last byte.
            if (p + 1 == n && fields.size() < maxFields)
                fields.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return fields;
}
