#pragma once
// The house-ads SDK behind platform/ads.h (banners, interstitials, their creatives) and the web-
// page opener. Above scene/.

#include "engine/ads/ads_house.h"
#include "engine/ads/browser.h"
