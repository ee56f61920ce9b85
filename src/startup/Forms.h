#pragma once

// The program's windows, created once at start-up in this order and alive until the end.
// Each window reaches the others through these, as the start-up order makes them exist.
class Tsplash;
class TMainForm;
class TForm1;
class Tlogin;

extern Tsplash *splash;
extern TMainForm *MainForm;
extern TForm1 *Form1;
extern Tlogin *login;
