// colorfile
#pragma once
