#include "radar/ChartColor.h"

#include <charconv>

QColor chartColor(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char('#'))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char('#'))
        --to;
    const QByteArray digits = text.mid(from, to - from).toLatin1();
    const char *begin = digits.constData();
    const char *end = begin + digits.size();
    // A leading sign is accepted; a negative value reads only when it is zero.
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    quint32 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 16);
    // The sign must be followed by digits, and nothing may follow them.
    if (begin == end || ec != std::errc() || ptr != end || (negative && value != 0))
        value = 0xFFFFFF;
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
