-- The shipped site catalog: the three sites, their folders and listings.
.read schema-site.sql

insert into t_sys (ver) values (30);

insert into t_site (rowid,sname,surl,uname,pwd,categories,sort,run,version,adult,flvFirst,relate,search,sorder)
values
(1,'YouTube','http://www.youtube.com/','','',
 'Autos & Vehicles,Comedy,Education,Entertainment,Film & Animation,Gaming,Howto & Style,Music,News & Politics,People & Blogs,Pets & Animals,Science & Technology,Sports,Travel & Events,','Today,This Week,This Month,All Time,',
 script('sites/youtube.lua','sites/empty_site.lua'),30,0,0,0,1,1),
(2,'Google Video','http://video.google.com/','','',
 'Animation,Comedy,Educational,Movies,Music,News,Sports,','Today,This Week,This Month,All Time,',
 script('sites/google.lua','sites/empty_site.lua'),30,0,0,0,1,2),
(3,'Yahoo! Video','http://video.yahoo.com/','','',
 'Animals,Autos,Comedy,Entertainment,Food,Games,Music,News,Sports,Technology,Travel,','Today,This Week,This Month,All Time,',
 script('sites/yahoo.lua','sites/empty_site.lua'),30,0,0,0,1,3);

-- Folders keep the guids that version 0 gave its six folders (youtube-1 ... yahoo-3).
insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values
(1,'youtube-1','YouTube',0,1,'YouTube',0),
(2,'youtube-2','Categories',1,1,'YouTube',0),
(3,'google-1','Google Video',0,2,'Google Video',0),
(4,'yahoo-1','Yahoo! Video',0,3,'Yahoo! Video',0),
(5,'yahoo-2','Browse',4,1,'Yahoo! Video',0),
(6,'yahoo-3','Channels',4,2,'Yahoo! Video',0);

insert into t_item (guid,iname,fid,oid,ext,categories,sort,status) values
('youtube-101','Most Viewed','youtube-1',1,'''most_viewed''','','',0),
('youtube-102','Top Rated','youtube-1',2,'''top_rated''','','',0),
('youtube-103','Recently Added','youtube-1',3,'''most_recent''','','',0),
('youtube-104','Most Discussed','youtube-1',4,'''most_discussed''','','',0),
('youtube-105','Top Favorites','youtube-1',5,'''top_favorites''','','',0),
('youtube-106','Recently Featured','youtube-1',6,'''recently_featured''','','',0),
('youtube-201','Comedy','youtube-2',1,'''category'',''Comedy''','','Today,This Week,This Month,All Time,',0),
('youtube-202','Entertainment','youtube-2',2,'''category'',''Entertainment''','','Today,This Week,This Month,All Time,',0),
('youtube-203','Film & Animation','youtube-2',3,'''category'',''Film & Animation''','','Today,This Week,This Month,All Time,',0),
('youtube-204','Music','youtube-2',4,'''category'',''Music''','','Today,This Week,This Month,All Time,',0),
('youtube-205','News & Politics','youtube-2',5,'''category'',''News & Politics''','','Today,This Week,This Month,All Time,',0),
('youtube-206','Sports','youtube-2',6,'''category'',''Sports''','','Today,This Week,This Month,All Time,',0),
('google-101','Top 100','google-1',1,'''top100''','','',0),
('google-102','Most Viewed','google-1',2,'''most_viewed''','','',0),
('google-103','Top Rated','google-1',3,'''top_rated''','','',0),
('google-104','Recently Added','google-1',4,'''most_recent''','','',0),
('yahoo-201','Most Viewed','yahoo-2',1,'''most_viewed''','','',0),
('yahoo-202','Top Rated','yahoo-2',2,'''top_rated''','','',0),
('yahoo-203','Recently Added','yahoo-2',3,'''most_recent''','','',0),
('yahoo-204','Staff Picks','yahoo-2',4,'''staff_picks''','','',0),
('yahoo-301','Comedy','yahoo-3',1,'''channel'',''Comedy''','','Today,This Week,This Month,All Time,',0),
('yahoo-302','Music','yahoo-3',2,'''channel'',''Music''','','Today,This Week,This Month,All Time,',0),
('yahoo-303','News','yahoo-3',3,'''channel'',''News''','','Today,This Week,This Month,All Time,',0),
('yahoo-304','Sports','yahoo-3',4,'''channel'',''Sports''','','Today,This Week,This Month,All Time,',0);
