#pragma once
// TMoveJobSettingsWnd: every value of one move job; the twin of the
// print-job dialog without report mode, error folder, printer and numbered
// subfolders, with a file filter and day subfolders instead.

#include "dialogs/JobSettingsWnd.h"

class TMoveJobSettingsWnd : public TJobSettingsWnd {
    Q_OBJECT
public:
    TMoveJobSettingsWnd(TRegistryDatas2& settings, const std::string& jobKeyName, ModalQuestions& questions,
                        QWidget* parent = nullptr);

    static constexpr const char* kFilterPictures = "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf";
    static constexpr const char* kFilterAll = "ALL Files (*.*)";

    QComboBox* cb_FileExt = nullptr;
    QCheckBox* ck_DaySubs = nullptr;

    void LoadJobSettings(const std::string& jobKeyName) override;
    void SetNewJobDefaults() override;
    void SaveJobSettings(const std::string& jobKeyName, bool isNew) override;

private:
    bool ChecksPass() override;
};
