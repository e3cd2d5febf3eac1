// The files the program keeps beside itself: config.txt (settings and the
// last host), buttons.dat (the button map) and connections.txt (saved
// connections). 0 on success.
#pragma once

int readConfig();
int writeConfig();
int readButtons();
int writeButtons();
int readConnections();
