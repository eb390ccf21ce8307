#include "app/AppSheets.h"

AppSheets &AppSheets::shared()
{
    static AppSheets instance;
    return instance;
}

QString AppSheets::text(Sheet sheet)
{
    switch (sheet) {
    case Sheet::Feedback:
        return QStringLiteral("feedback");
    }
    return {};
}

void AppSheets::setShown(std::optional<Sheet> sheet)
{
    if (m_shown == sheet)
        return;
    m_shown = sheet;
    emit shownChanged();
}
