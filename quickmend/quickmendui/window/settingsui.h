#pragma once
// The settings page embedded in the main window's form. For now it only builds its form; the
// settings themselves (languages, region, window mode) come with the settings page's own work.
#include <QWidget>

#include "ui_settingsui.h"

class QEvent;

class SettingsUI : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsUI(QWidget *parent = nullptr);
    ~SettingsUI() override;

    Ui::settingsuiClass ui;

protected:
    void changeEvent(QEvent *event) override;
};
