#pragma once
// Stand-in for the settings page: owns the settings form the way the real page does, nothing more.
#include <QEvent>
#include <QWidget>

#include "ui_settingsui.h"

class SettingsUI : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsUI(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        ui.setupUi(this);
    }

    Ui::settingsuiClass ui;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ui.retranslateUi(this);
        QWidget::changeEvent(event);
    }
};
