/* engine.dll: the application's own DLL, which app.exe imports at load time. */
#ifndef APP_ENGINE_H
#define APP_ENGINE_H

#ifdef APP_ENGINE_BUILD
#define APP_ENGINE_API __declspec(dllexport)
#else
#define APP_ENGINE_API __declspec(dllimport)
#endif

/* Prints what the engine gets from the locale functions it imports. */
APP_ENGINE_API void EngineReport(void);

#endif
