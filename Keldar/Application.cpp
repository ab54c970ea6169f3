#include "Keldar/Application.h"

Application::~Application() = default;

Application* getApp()
{
    return &Application::sharedInstance();
}
