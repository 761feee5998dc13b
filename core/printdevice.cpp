// The printer text device arithmetic.
#include "core/printdevice.h"

#include <algorithm>

int TextDevice::fitting(const QString& text, int room) const {
    // Prefix widths grow with the prefix, so the longest prefix that fits is found by halving.
    int low = 0;
    int high = int(text.size());
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (m_surface.textWidth(text.left(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

void TextDevice::write(const QString& text) {
    QString rest = text;
    while (!rest.isEmpty()) {
        const int width = m_surface.textWidth(rest);
        if (m_x + width <= m_surface.pageWidth()) {
            m_surface.drawText(m_x, m_y, rest);
            m_x += width;
            m_lineHeight = std::max(m_lineHeight, m_surface.textHeight());
            return;
        }
        int n = fitting(rest, m_surface.pageWidth() - m_x);
        // At the left edge at least one character goes out, or a character wider than the page
        // would never be written.
        if (n == 0 && m_x == 0)
            n = 1;
        if (n > 0) {
            const QString head = rest.left(n);
            m_surface.drawText(m_x, m_y, head);
            m_x += m_surface.textWidth(head);
            m_lineHeight = std::max(m_lineHeight, m_surface.textHeight());
        }
        rest = rest.mid(n);
        lineEnd();
    }
}

void TextDevice::lineEnd() {
    m_x = 0;
    if (m_lineHeight > 0)
        m_y += m_lineHeight + 2;
    else
        m_y += m_surface.textHeight();
    const int ended = m_lineHeight;
    m_lineHeight = 0;
    if (m_y > m_surface.pageHeight() - 2 * ended) {
        m_surface.newPage();
        ++m_page;
        m_y = 0;
    }
}
