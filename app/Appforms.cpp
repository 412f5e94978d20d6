// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appforms.h"

#include "Aboutform.h"
#include "Downloadwizardform.h"
#include "Mainform.h"
#include "Printform.h"
#include "Settingsform.h"

// Main is made before the dialogs because each dialog is constructed with it, and each global is
// set at once from the form that owns it.
TAppForms::TAppForms()
{
    m_main = std::make_unique<TMain>();
    Main = m_main.get();
    // The dialogs belong to the main window's group, so they stay above it.
    m_downloadWizard = std::make_unique<TDownloadWizard>(Main);
    DownloadWizard = m_downloadWizard.get();
    m_about = std::make_unique<TAbout>(Main);
    About = m_about.get();
    m_print = std::make_unique<TPrint>(Main);
    Print = m_print.get();
    m_settings = std::make_unique<TSettings>(Main);
    Settings = m_settings.get();
}

// Each global is cleared right after its form is destroyed, so nothing reaches a freed form, and
// the dialogs, made with Main, go before it.
TAppForms::~TAppForms()
{
    m_settings.reset();
    Settings = nullptr;
    m_print.reset();
    Print = nullptr;
    m_about.reset();
    About = nullptr;
    m_downloadWizard.reset();
    DownloadWizard = nullptr;
    m_main.reset();
    Main = nullptr;
}
