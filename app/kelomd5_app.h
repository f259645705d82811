// The application: start-up queues the command line's paths into the main
// dialog and runs it; when it closes, the program ends.
#pragma once

#include "framework/app.h"

class CKelomd5App : public CWinApp
{
public:
    CKelomd5App() = default;
    ~CKelomd5App() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CKelomd5App theApp;
