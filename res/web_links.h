// The two web addresses the program opens, under a domain reserved for examples.
#pragma once

#define KELOMD5_GAME_SITE "https://lumivar.example.com/"
#define KELOMD5_MAKER_HOME "https://kelo.example.com/"
