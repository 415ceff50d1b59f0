/*
 * Holds fixed samples that are UTF-8 in the source and that the detection tests convert into
 * legacy charsets with iconv. Every character must exist in each charset a test encodes that
 * sample with, because Encode throws when iconv cannot convert a character. The Latin samples must
 * all be reported as windows-1252, while the Hebrew, Arabic and Thai ones must produce no name.
 * Edits should keep each text in its own language and script, since the expected names depend on
 * it.
 */
#pragma once
// Running text in several languages, long enough for a character-set detector to judge.
#include <string_view>

namespace vidlark::test {

// Encoded as UTF-8, CP1251, KOI8-R, ISO-8859-5, MAC-CYRILLIC, IBM866 and IBM855, and each must
// come back under its own name. Its KOI8-R form also supplies the name that must outlive a later
// detection.
inline constexpr std::string_view kRussianText =
    "В начале лета семья переехала на дачу, которая стояла на высоком берегу реки. По утрам "
    "дети бегали купаться, а после завтрака отец читал им вслух старые книги о путешествиях и "
    "далёких странах. Вечером все собирались на веранде пить чай с вареньем, слушали, как в саду "
    "поют птицы, и говорили о том, что сделают завтра. Бабушка рассказывала истории о своём "
    "детстве, о большом доме в деревне и о людях, которых давно уже нет. Так проходил день за "
    "днём, и никому не хотелось возвращаться в шумный и пыльный город.";

// Detected as ISO-8859-7 on its own, while the CP1253 case appends typographic quotes and a dash
// to it.
inline constexpr std::string_view kGreekText =
    "Το καλοκαίρι η οικογένεια πήγε στο χωριό, κοντά στη θάλασσα. Κάθε πρωί τα παιδιά έτρεχαν "
    "στην παραλία για να κολυμπήσουν, και το απόγευμα ο πατέρας τους διάβαζε ιστορίες για "
    "ταξίδια σε μακρινές χώρες. Το βράδυ όλοι κάθονταν στην αυλή, έπιναν τσάι και μιλούσαν για "
    "τα σχέδια της επόμενης ημέρας. Η γιαγιά θυμόταν τα παλιά χρόνια και τους ανθρώπους που "
    "έζησαν στο μεγάλο σπίτι πριν από πολλά χρόνια.";

// Its GB18030 and GBK encodings must both be named gb18030, and the HZ test uses two sentences
// taken from its opening.
inline constexpr std::string_view kChineseText =
    "夏天的时候，我们一家人搬到了河边的一座老房子里。每天早上，孩子们都跑到河里去游泳，"
    "吃过早饭以后，父亲就给他们读一些关于旅行和远方国家的故事。晚上大家坐在院子里喝茶，"
    "听着花园里的鸟叫，商量第二天要做什么事情。奶奶常常讲她小时候的故事，讲村子里的大房子"
    "和那些早已不在的人们。日子就这样一天一天地过去，谁也不想回到那个又吵又脏的城市。";

// Encoded as BIG5 and as EUC-TW, so every character must exist in both.
inline constexpr std::string_view kTraditionalChineseText =
    "夏天的時候，我們一家人搬到了河邊的一座老房子裡。每天早上，孩子們都跑到河裡去游泳，"
    "吃過早飯以後，父親就給他們讀一些關於旅行和遠方國家的故事。晚上大家坐在院子裡喝茶，"
    "聽著花園裡的鳥叫，商量第二天要做什麼事情。奶奶常常講她小時候的故事，講村子裡的大房子"
    "和那些早已不在的人們。日子就這樣一天一天地過去，誰也不想回到那個又吵又髒的城市。";

// Used as UTF-8, SHIFT_JIS, EUC-JP and ISO-2022-JP, and its EUC-JP form also serves as the second
// detection in the lifetime test.
inline constexpr std::string_view kJapaneseText =
    "夏になると、私たちの家族は川のそばにある古い家に引っ越しました。毎朝、子供たちは川へ"
    "泳ぎに行き、朝ご飯のあとで父は旅行や遠い国についての本を読んでくれました。夕方には"
    "みんなで縁側に座ってお茶を飲み、庭で鳴く鳥の声を聞きながら、明日は何をしようかと話し"
    "合いました。祖母は子供のころの話や、村の大きな家に住んでいた人々のことをよく話して"
    "くれました。こうして毎日が過ぎていき、誰もうるさい町へ帰りたいとは思いませんでした。";

// Its EUC-KR and CP949 bytes must both be named EUC-KR, and its ISO-2022-KR bytes ISO-2022-KR.
inline constexpr std::string_view kKoreanText =
    "여름이 되자 우리 가족은 강가에 있는 오래된 집으로 이사했습니다. 아침마다 아이들은 강으로 "
    "수영을 하러 갔고, 아침을 먹은 뒤에는 아버지가 여행과 먼 나라에 관한 책을 읽어 주셨습니다. "
    "저녁에는 모두 마루에 앉아 차를 마시며 정원에서 우는 새소리를 듣고 내일은 무엇을 할지 "
    "이야기했습니다. 할머니는 어린 시절의 이야기와 마을의 큰 집에 살던 사람들에 대해 자주 "
    "말씀해 주셨습니다. 이렇게 하루하루가 지나갔고 아무도 시끄러운 도시로 돌아가고 싶어 하지 "
    "않았습니다.";

// Encoded with ISO-8859-1, ISO-8859-15 and CP1252, and each form is reported as windows-1252. The
// guillemets and accents must stay encodable in all three.
inline constexpr std::string_view kFrenchText =
    "Au début de l'été, la famille s'installa dans une vieille maison près de la rivière. Chaque "
    "matin, les enfants couraient se baigner, et après le déjeuner leur père leur lisait des "
    "histoires de voyages vers des pays lointains. Le soir, tout le monde se réunissait sur la "
    "terrasse pour boire un thé, écouter les oiseaux du jardin et parler de ce qu'on ferait le "
    "lendemain. La grand-mère racontait son enfance à la campagne, l'été où l'on fêtait la "
    "moisson, et les gens qu'elle avait connus autrefois. « Quelle époque ! » disait-elle.";

// Encoded in six Central European charsets, including MAC-CENTRALEUROPE and CP852, and each is
// folded into windows-1252.
inline constexpr std::string_view kPolishText =
    "Na początku lata cała rodzina przeprowadziła się do starego domu nad rzeką. Każdego ranka "
    "dzieci biegły się kąpać, a po śniadaniu ojciec czytał im książki o podróżach do dalekich "
    "krajów. Wieczorem wszyscy siadali na werandzie, pili herbatę, słuchali śpiewu ptaków w "
    "ogrodzie i rozmawiali o tym, co zrobią następnego dnia. Babcia opowiadała o swoim "
    "dzieciństwie na wsi i o ludziach, których już dawno nie ma.";

// Shares CP1250 and ISO-8859-2 with the Polish text but gives the detector a different language in
// the same charsets.
inline constexpr std::string_view kCzechText =
    "Na začátku léta se celá rodina přestěhovala do starého domu u řeky. Každé ráno děti běžely "
    "plavat a po snídani jim otec četl knihy o cestách do dalekých zemí. Večer všichni seděli "
    "na verandě, pili čaj, poslouchali zpěv ptáků v zahradě a povídali si o tom, co budou dělat "
    "příští den. Babička vyprávěla o svém dětství na vesnici a o lidech, kteří už dávno nežijí.";

// Encoded as ISO-8859-3, ISO-8859-9 and CP1254, so its dotless ı and its ş must exist in each.
inline constexpr std::string_view kTurkishText =
    "Yazın başında bütün aile nehrin kıyısındaki eski bir eve taşındı. Her sabah çocuklar "
    "yüzmeye koşuyor, kahvaltıdan sonra babaları onlara uzak ülkelere yapılan yolculuklar "
    "hakkında kitaplar okuyordu. Akşamları herkes verandada oturup çay içiyor, bahçedeki "
    "kuşların şarkılarını dinliyor ve ertesi gün ne yapacaklarını konuşuyordu. Büyükanne "
    "köydeki çocukluğunu ve çoktan ölmüş olan insanları anlatırdı.";

// Used only with ISO-8859-3, which has to hold its ĉ, ĝ, ĵ and ŭ.
inline constexpr std::string_view kEsperantoText =
    "Komence de la somero la tuta familio translokiĝis al malnova domo apud la rivero. Ĉiun "
    "matenon la infanoj kuris naĝi, kaj post la matenmanĝo la patro legis al ili librojn pri "
    "vojaĝoj al foraj landoj. Vespere ĉiuj sidiĝis sur la verando, trinkis teon, aŭskultis la "
    "kantadon de birdoj en la ĝardeno kaj interparolis pri tio, kion ili faros la sekvan tagon. "
    "La avino rakontis pri sia infanaĝo en la kamparo kaj pri homoj, kiuj jam delonge forpasis.";

// Encoded as ISO-8859-4, ISO-8859-10 and CP1257.
inline constexpr std::string_view kLithuanianText =
    "Vasaros pradžioje visa šeima persikėlė į seną namą prie upės. Kiekvieną rytą vaikai bėgdavo "
    "maudytis, o po pusryčių tėvas jiems skaitydavo knygas apie keliones į tolimus kraštus. "
    "Vakarais visi susėsdavo verandoje, gerdavo arbatą, klausydavosi paukščių giesmių sode ir "
    "kalbėdavo apie tai, ką veiks kitą dieną. Močiutė pasakodavo apie savo vaikystę kaime ir "
    "apie žmones, kurių jau seniai nebėra.";

// Encoded only with CP1257, which must hold its õ, ä, ö and ü.
inline constexpr std::string_view kEstonianText =
    "Suve alguses kolis kogu pere vanasse majja jõe ääres. Igal hommikul jooksid lapsed ujuma "
    "ning pärast hommikusööki luges isa neile raamatuid reisidest kaugetesse maadesse. Õhtuti "
    "istusid kõik verandal, jõid teed, kuulasid lindude laulu aias ja rääkisid sellest, mida "
    "järgmisel päeval teha. Vanaema jutustas oma lapsepõlvest külas ja inimestest, keda enam "
    "ammu ei ole. Nõnda möödusid päevad ühtlaselt ja õnnelikult.";

// Encoded with CP1258 and VISCII, and like every Latin sample it must be named windows-1252.
inline constexpr std::string_view kVietnameseText =
    "Vào đầu mùa hè, cả gia đình chuyển đến một ngôi nhà cũ bên bờ sông. Mỗi buổi sáng, lũ trẻ "
    "chạy đi tắm sông, và sau bữa sáng người cha đọc cho chúng nghe những cuốn sách về các chuyến "
    "đi đến những đất nước xa xôi. Buổi tối mọi người ngồi ngoài hiên uống trà, nghe chim hót "
    "trong vườn và nói chuyện về những việc sẽ làm vào ngày hôm sau. Bà kể về tuổi thơ của mình "
    "ở làng quê và về những người đã mất từ lâu.";

// Hebrew, Arabic and Thai are the scripts with no name on the detector's list, so their encodings
// must leave the caller's name untouched. This one is encoded with CP1255 and ISO-8859-8.
inline constexpr std::string_view kHebrewText =
    "בתחילת הקיץ עברה כל המשפחה לבית ישן על גדת הנהר. בכל בוקר רצו הילדים לשחות, ואחרי "
    "ארוחת הבוקר קרא להם האב ספרים על מסעות לארצות רחוקות. בערב ישבו כולם במרפסת, שתו תה, "
    "הקשיבו לשירת הציפורים בגן ודיברו על מה שיעשו למחרת. הסבתא סיפרה על ילדותה בכפר ועל "
    "אנשים שכבר מזמן אינם.";

// Encoded with CP1256 and ISO-8859-6 for the no-name cases.
inline constexpr std::string_view kArabicText =
    "في بداية الصيف انتقلت العائلة كلها إلى بيت قديم على ضفة النهر. كل صباح كان الأطفال "
    "يركضون للسباحة، وبعد الفطور كان الأب يقرأ لهم كتبا عن الرحلات إلى البلدان البعيدة. في "
    "المساء كان الجميع يجلسون في الشرفة ويشربون الشاي ويستمعون إلى غناء الطيور في الحديقة "
    "ويتحدثون عما سيفعلونه في اليوم التالي.";

// Encoded only with TIS-620, the last of the cases that must produce no name.
inline constexpr std::string_view kThaiText =
    "ในช่วงต้นฤดูร้อน ครอบครัวทั้งหมดย้ายไปอยู่ที่บ้านหลังเก่าริมแม่น้ำ ทุกเช้าเด็ก ๆ วิ่งไปว่ายน้ำ "
    "และหลังอาหารเช้าพ่อก็อ่านหนังสือเกี่ยวกับการเดินทางไปยังประเทศที่ห่างไกลให้ฟัง ตอนเย็นทุกคนนั่งที่ระเบียง "
    "ดื่มชา ฟังเสียงนกร้องในสวน และคุยกันว่าพรุ่งนี้จะทำอะไร";

}  // namespace vidlark::test
