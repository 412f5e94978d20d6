// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class TMain;
class TDownloadWizard;
class TAbout;
class TPrint;
class TSettings;

// The five forms of the program, created once in this order and reachable
// through their globals; released in reverse order.
class TAppForms {
public:
    TAppForms();
    ~TAppForms();
    TAppForms(const TAppForms&) = delete;
    TAppForms& operator=(const TAppForms&) = delete;

private:
    std::unique_ptr<TMain> m_main;
    std::unique_ptr<TDownloadWizard> m_downloadWizard;
    std::unique_ptr<TAbout> m_about;
    std::unique_ptr<TPrint> m_print;
    std::unique_ptr<TSettings> m_settings;
};
