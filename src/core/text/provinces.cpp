/*
 * Holds the province names as one comma-separated UTF-8 literal, which is split into a list on the
 * first call of names().
 */
#include "core/text/provinces.h"

namespace Provinces {

const QStringList &names()
{
    static const QStringList all = QString::fromUtf8(
        "Adana,Adıyaman,Afyon,Agrı,Aksaray,Amasya,Ankara,Antalya,Ardahan,Artvin,Aydın,Balıkesir,Bartın,"
        "Batman,Bayburt,Bilecik,Bingöl,Bitlis,Bolu,Burdur,Bursa,Çanakkale,Çankırı,Çorum,Denizli,Diyarbakır,"
        "Düzce,Edirne,Elazığ,Erzincan,Erzurum,Eskişehir,Gaziantep,Giresun,Gümüşhane,Hakkari,Hatay,Iğdır,"
        "Isparta,İçel,İstanbul,İzmir,Kahramanmaraş,Karabük,Karaman,Kars,Kastamonu,Kayseri,Kırıkkale,"
        "Kırklareli,Kırşehir,Kilis,Kocaeli,Konya,Kütahya,Malatya,Manisa,Mardin,Muğla,Muş,Nevşehir,Niğde,"
        "Ordu,Osmaniye,Rize,Sakarya,Samsun,Siirt,Sinop,Sivas,Şanlıurfa,Şırnak,Tekirdağ,Tokat,Trabzon,"
        "Tunceli,Uşak,Van,Yalova,Yozgat,Zonguldak")
                                      .split(QLatin1Char(','));
    // The list is a function-local static, built once and thread-safely under C++11 rules, so the
    // returned reference stays valid for the rest of the program.
    return all;
}

} // namespace Provinces
