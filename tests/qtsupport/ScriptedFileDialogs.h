#pragma once

#include "platform/FileDialogs.h"
#include "qtsupport/Script.h"

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::Test {

// File panels answered by the test with the paths the user picks (an empty list cancels); requests() lists
// what was asked. Sheets complete through MainThread::post.
class ScriptedFileDialogs : public Platform::FileDialogs,
                            public Script<Platform::FileDialogRequest, QStringList>
{
public:
    explicit ScriptedFileDialogs(Platform::MainThread& mainThread);

    QStringList run(QWidget* parent, const Platform::FileDialogRequest& request) override;
    void runSheet(QWidget* parent, const Platform::FileDialogRequest& request,
                  Completion completion) override;

    const std::vector<Platform::FileDialogRequest>& requests() const { return questions(); }

private:
    Platform::MainThread& m_mainThread;
};

} // namespace VelLox::Test
