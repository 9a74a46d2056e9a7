#include "quickmendui/window/settingsui.h"

#include <QEvent>

SettingsUI::SettingsUI(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
}

SettingsUI::~SettingsUI() = default;

void SettingsUI::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}
