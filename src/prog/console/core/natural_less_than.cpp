/*
 * Compares trimmed texts, using numeric order where texts of different length first differ in
 * digits.
 */
#include "console/core/natural_less_than.h"

namespace {

// The decimal number of the digit run starting at `from`, if it fits an int.
bool DigitRunNumber(const QString& text, int from, int& number) {
    // `from` may lie inside a run: "x19" and "x123" share the 1, so 9 and 23 are compared.
    int end = from;
    while (end < text.size() && text[end].isDigit()) ++end;
    bool ok = false;
    number = text.mid(from, end - from).toInt(&ok, 10);
    return ok;
}

}  // namespace

bool NaturalLessThan(const QString& a_text, const QString& b_text) {
    const QString a = a_text.trimmed();
    const QString b = b_text.trimmed();
    if (a.size() == b.size()) return a < b;

    const int shorter = qMin(a.size(), b.size());
    int i = 0;
    while (i < shorter && a[i] == b[i]) ++i;
    // One text is the start of the other, and the shorter comes first.
    if (i == a.size()) return true;
    if (i == b.size()) return false;

    // "Port 9" and "Port 10" differ at index 5; 9 < 10 puts "Port 9" first, where character order
    // would not.
    if (a[i].isDigit() && b[i].isDigit()) {
        int a_number = 0;
        int b_number = 0;
        const bool a_ok = DigitRunNumber(a, i, a_number);
        const bool b_ok = DigitRunNumber(b, i, b_number);
        return a_ok && b_ok && a_number < b_number;
    }
    return a < b;
}
